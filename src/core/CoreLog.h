#pragma once

#include <QLoggingCategory>

// Settings and run-log storage: what could not be read or written, where the code goes on without it.
Q_DECLARE_LOGGING_CATEGORY(lcCore)
