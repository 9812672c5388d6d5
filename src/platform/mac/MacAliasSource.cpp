#include "MacAliasSource.h"

#include <CoreFoundation/CoreFoundation.h>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

namespace {

QVariant fromPropertyList(CFPropertyListRef value)
{
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID())
        return QString::fromCFString(static_cast<CFStringRef>(value));
    if (type == CFArrayGetTypeID()) {
        const auto array = static_cast<CFArrayRef>(value);
        QVariantList out;
        for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i)
            out.append(fromPropertyList(CFArrayGetValueAtIndex(array, i)));
        return out;
    }
    if (type == CFDictionaryGetTypeID()) {
        const auto dictionary = static_cast<CFDictionaryRef>(value);
        const auto n = static_cast<size_t>(CFDictionaryGetCount(dictionary));
        std::vector<const void *> keys(n);
        std::vector<const void *> values(n);
        CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
        QVariantMap out;
        for (size_t i = 0; i < n; ++i) {
            // A dictionary is only one with text keys.
            if (CFGetTypeID(keys[i]) != CFStringGetTypeID())
                return {};
            out.insert(QString::fromCFString(static_cast<CFStringRef>(keys[i])), fromPropertyList(values[i]));
        }
        return out;
    }
    return {};
}

} // namespace

QVariant MacAliasSource::aliasesValue() const
{
    const CFPropertyListRef value = CFPreferencesCopyAppValue(CFSTR("IMD-IDS-Aliases"), CFSTR("com.apple.madrid"));
    if (!value)
        return {};
    const QVariant out = fromPropertyList(value);
    CFRelease(value);
    return out;
}
