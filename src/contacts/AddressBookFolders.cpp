#include "AddressBookFolders.h"

#include <AppFolder.h>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QStringList commonAddressBookFolders(const QStringList &added)
{
    QStringList out;
    const QDir data(AppFolder::applicationSupportFolder());
    for (const QString &name : { QStringLiteral("contacts"), QStringLiteral("kpeoplevcard") }) {
        const QString path = addressBookFolderPath(data.filePath(name));
        if (QFileInfo(path).isDir() && !added.contains(path))
            out.append(path);
    }
    return out;
}

QString addressBookFolderPath(const QString &pathOrUrl)
{
    QString path = pathOrUrl.trimmed();
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(path);
        if (!url.isLocalFile())
            return QString();
        path = url.toLocalFile();
    }
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QString();
    return QDir::cleanPath(path);
}
