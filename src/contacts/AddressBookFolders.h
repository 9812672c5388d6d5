#pragma once

#include <QString>
#include <QStringList>

// The folders where the programs that sync address books on Linux keep their collections (vdirsyncer and
// khard, KDE Connect's phone contacts) that exist on this computer and are not among `added`: offered in
// Settings, so nobody has to hunt for them.
QStringList commonAddressBookFolders(const QStringList &added);

// A folder as the settings keep it: an absolute, clean path. Takes a path or a file URL (what a folder
// dialog answers); empty for anything else.
QString addressBookFolderPath(const QString &pathOrUrl);
