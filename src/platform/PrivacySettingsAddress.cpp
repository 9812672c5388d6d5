#include "PrivacySettingsAddress.h"

QString privacySettingsAddress(const QString &anchor, const QOperatingSystemVersion &system)
{
    const bool settingsApp = system.type() == QOperatingSystemVersion::MacOS && system.majorVersion() >= 13;
    const QLatin1String pane = settingsApp ? QLatin1String("com.apple.settings.PrivacySecurity.extension")
                                           : QLatin1String("com.apple.preference.security");
    return QLatin1String("x-apple.systempreferences:") + pane + QLatin1Char('?') + anchor;
}
