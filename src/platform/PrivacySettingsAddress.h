#pragma once

#include <QOperatingSystemVersion>
#include <QString>

// The System Settings address of one privacy list, such as "Privacy_AllFiles" (Full Disk Access) or
// "Privacy_Contacts". macOS 13 rebuilt System Settings and gave its panes new addresses; older systems know
// only the old form. A system that is not macOS gets the old form too: it has no such pane, and the form is
// the one the application has always written.
QString privacySettingsAddress(const QString &anchor, const QOperatingSystemVersion &system);
