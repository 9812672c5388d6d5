#pragma once

#include <QLoggingCategory>

// The application's own wiring: start-up, the desktop services it asks for.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
