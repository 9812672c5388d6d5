#include "AppFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <optional>

namespace {

struct Locations
{
    QString support;
    std::optional<QString> url;
    std::optional<QString> logs;
};

QMutex &lock()
{
    static QMutex m;
    return m;
}

Locations &locations()
{
    static Locations l;
    return l;
}

QString supportFolderLocked()
{
    Locations &l = locations();
    if (l.support.isEmpty())
        l.support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return l.support;
}

QString urlLocked()
{
    Locations &l = locations();
    if (!l.url) {
        const QString support = supportFolderLocked();
        const QString data = QDir(support).filePath(QStringLiteral("Parlane"));
        const QString legacy = QDir(support).filePath(QStringLiteral("Brevatto"));
        if (QFileInfo(legacy).isDir() && !QFileInfo::exists(data))
            QDir().rename(legacy, data); // a failed move is ignored: the folder is created fresh below
        QDir().mkpath(data);
        l.url = data;
    }
    return *l.url;
}

} // namespace

QString AppFolder::path()
{
    QMutexLocker g(&lock());
    return urlLocked();
}

QString AppFolder::configFile()
{
    return QDir(path()).filePath(QStringLiteral("config.json"));
}

QString AppFolder::logsFolder()
{
    QMutexLocker g(&lock());
    Locations &l = locations();
    if (!l.logs) {
        const QString logs = QDir(urlLocked()).filePath(QStringLiteral("logs"));
        QDir().mkpath(logs);
        l.logs = logs;
    }
    return *l.logs;
}

QString AppFolder::contactsFolder()
{
    return QDir(path()).filePath(QStringLiteral("contacts"));
}

void AppFolder::setApplicationSupportFolder(const QString &folder)
{
    QMutexLocker g(&lock());
    locations() = Locations{folder, std::nullopt, std::nullopt};
}

QString AppFolder::applicationSupportFolder()
{
    QMutexLocker g(&lock());
    return supportFolderLocked();
}
