#include "Service.h"

QString serviceRawValue(Service s)
{
    return s == Service::iMessage ? QStringLiteral("iMessage") : QStringLiteral("SMS");
}
