#include "ContactsLog.h"

Q_LOGGING_CATEGORY(lcContacts, "parlane.contacts", QtWarningMsg)
