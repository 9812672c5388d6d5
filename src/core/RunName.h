#pragma once

#include <QDateTime>
#include <QString>

// Run names as people see them. Two names that look the same on screen must share one run log, or a second
// run under the "same" name texts everybody again: a name typed with a decomposed accent, or pasted with a
// zero-width space or a direction mark in it, is the same name.
namespace RunName {

// The name in composed form (NFC) without invisible format characters (zero-width spaces and joiners,
// direction marks and embeddings, soft hyphens, byte-order marks): what run-log file names are built from.
QString canonical(const QString &runName);

// The file `fileName` in `folder`: the existing file whose name differs only in letter case when there is
// one and no file of exactly that name (a Mac's disk does not tell such names apart), else the file itself.
QString fileIn(const QString &folder, const QString &fileName);

// The run name a list's run goes by unless the user names it: the list's name and the local date.
QString proposed(const QString &listName, const QDateTime &now);

} // namespace RunName
