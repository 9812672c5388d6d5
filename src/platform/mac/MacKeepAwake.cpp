#include "MacKeepAwake.h"

#include <IOKit/pwr_mgt/IOPMLib.h>

quint64 MacKeepAwake::beginActivity(quint64, const QString &reason)
{
    IOPMAssertionID assertion = kIOPMNullAssertionID;
    const CFStringRef name = reason.toCFString();
    const IOReturn result
        = IOPMAssertionCreateWithName(kIOPMAssertPreventUserIdleSystemSleep, kIOPMAssertionLevelOn, name, &assertion);
    CFRelease(name);
    return result == kIOReturnSuccess ? quint64(assertion) : 0;
}

void MacKeepAwake::endActivity(quint64 token)
{
    if (token != 0)
        IOPMAssertionRelease(IOPMAssertionID(token));
}
