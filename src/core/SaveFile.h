#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The one way the application replaces a file it keeps (the settings, a run log's rewrite, the opt-outs):
// the bytes are written beside the file, checked to be on the disk, and only then renamed over it, so a
// reader, a crash or a full disk leaves the old file or the new one, never part of either. Nothing when the
// new content is in place; otherwise why not, as a few words for the user (the system's reason where it
// gives one), and the old file is exactly as it was.
//
// A path that is a symbolic link is refused, not written through: the link could point anywhere. A caller
// that has decided to follow one passes the link's target instead.
std::optional<QString> saveAtomically(const QString &path, const QByteArray &bytes);

// The system's wording of an error ("No space left on device") as the end of one of the application's
// sentences: its first letter in lower case, unless it starts with an abbreviation.
QString asReason(QString systemText);
