#include "SaveFile.h"

#include <QFileInfo>
#include <QSaveFile>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

QString asReason(QString text)
{
    if (text.size() > 1 && text.at(0).isUpper() && !text.at(1).isUpper())
        text[0] = text.at(0).toLower();
    return text;
}

namespace {

QString errorOf(const QSaveFile &file)
{
    return asReason(
        file.error() == QFileDevice::NoError ? QStringLiteral("the write was cut short") : file.errorString());
}

} // namespace

std::optional<QString> saveAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("it is a symbolic link, and Parlane doesn't write through links");
    if (info.isDir())
        return QStringLiteral("it is a folder");

    // Unbuffered: a buffered QSaveFile writes a small file only when it closes, and commit() then renames the
    // copy into place even when that last write failed, leaving the file empty or cut short. Each write here
    // goes to the disk at once and says whether it got there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return errorOf(file);
    auto fail = [&file] {
        const QString why = errorOf(file);
        file.cancelWriting(); // the copy beside the file goes with `file`; the file itself is untouched
        return why;
    };
    qint64 done = 0;
    while (done < bytes.size()) {
        // A file-size limit or a full disk takes part of a write and refuses the next one, with the reason.
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail();
        done += n;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return fail();
#ifdef Q_OS_UNIX
    // Some file systems tell a lack of space only here; a copy that is not on the disk must not replace a
    // file that is. File systems that cannot sync at all say EINVAL.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        const QString why = asReason(QString::fromLocal8Bit(std::strerror(errno)));
        file.cancelWriting();
        return why;
    }
#endif
    if (!file.commit())
        return errorOf(file);
    return std::nullopt;
}
