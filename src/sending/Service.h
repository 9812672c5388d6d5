#pragma once

#include <QString>

enum class Service { iMessage, sms };

// "iMessage" / "SMS": the raw value, which is also the script term.
QString serviceRawValue(Service s);
