#include "HistoryLog.h"

Q_LOGGING_CATEGORY(lcHistory, "parlane.history", QtWarningMsg)
