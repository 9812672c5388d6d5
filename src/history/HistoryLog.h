#pragma once

#include <QLoggingCategory>

// The Messages history: reads that failed or met a lock, where the application goes on without them.
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
