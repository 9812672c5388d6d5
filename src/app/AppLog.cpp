#include "AppLog.h"

Q_LOGGING_CATEGORY(lcApp, "parlane.app", QtWarningMsg)
