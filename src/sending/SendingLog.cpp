#include "SendingLog.h"

Q_LOGGING_CATEGORY(lcSending, "parlane.sending", QtWarningMsg)
