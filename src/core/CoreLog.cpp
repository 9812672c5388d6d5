#include "CoreLog.h"

Q_LOGGING_CATEGORY(lcCore, "parlane.core", QtWarningMsg)
