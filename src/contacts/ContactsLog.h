#pragma once

#include <QLoggingCategory>

// Reading the address book into lists and people, where a part that fails is passed over.
Q_DECLARE_LOGGING_CATEGORY(lcContacts)
