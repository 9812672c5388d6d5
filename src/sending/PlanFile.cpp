#include "PlanFile.h"

#include "SendingLog.h"

#include <AppFolder.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <SaveFile.h>

namespace {
constexpr int kFormat = 1;

bool isThere(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::optional<QString> moveAside(const QString &path, const QDateTime &now)
{
    const QString base
        = path + QStringLiteral(".damaged-") + now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; isThere(target) && n < 1000; ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    if (isThere(target) || !QDir().rename(path, target))
        return std::nullopt;
    return target;
}

std::optional<PlanFile::Kept> readBytes(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return PlanFile::decode(file.readAll());
}
} // namespace

QString PlanFile::defaultPath()
{
    return QDir(AppFolder::path()).filePath(QStringLiteral("plan.json"));
}

QByteArray PlanFile::encode(const Kept &kept)
{
    const RunPlan::Frozen &f = kept.frozen;
    QJsonArray people;
    for (const Item &item : f.people)
        people.append(QJsonObject { { "name", item.name }, { "phone", item.phone }, { "text", item.text } });
    const QJsonObject root {
        { "planFormat", kFormat },
        { "runName", kept.runName },
        { "listId", f.listId },
        { "listName", f.listName },
        { "message", f.message },
        { "channel", f.channel },
        { "startsAt", f.startsAt.toOffsetFromUtc(f.startsAt.offsetFromUtc()).toString(Qt::ISODate) },
        { "people", people },
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<PlanFile::Kept> PlanFile::decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value("planFormat").toInt() != kFormat)
        return std::nullopt;
    for (const char *key : { "runName", "listId", "listName", "message", "channel", "startsAt" }) {
        if (!root.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    if (!root.value("people").isArray())
        return std::nullopt;
    Kept kept;
    kept.runName = root.value("runName").toString();
    RunPlan::Frozen &f = kept.frozen;
    f.listId = root.value("listId").toString();
    f.listName = root.value("listName").toString();
    f.message = root.value("message").toString();
    f.channel = root.value("channel").toString();
    f.startsAt = QDateTime::fromString(root.value("startsAt").toString(), Qt::ISODate);
    if (!f.startsAt.isValid())
        return std::nullopt;
    for (const QJsonValue &value : root.value("people").toArray()) {
        const QJsonObject o = value.toObject();
        if (!o.value("name").isString() || !o.value("phone").isString() || !o.value("text").isString())
            return std::nullopt;
        f.people.append(Item { o.value("name").toString(), o.value("phone").toString(), o.value("text").toString() });
    }
    return kept;
}

PlanFile::Read PlanFile::read(const QString &path, const QDateTime &now)
{
    if (!isThere(path))
        return {};
    if (std::optional<Kept> kept = readBytes(path))
        return { std::move(kept), std::nullopt };
    const std::optional<QString> aside = moveAside(path, now);
    if (aside)
        qCWarning(lcSending) << "the planned run's file does not read:" << path << "; kept it as" << *aside;
    else
        qCWarning(lcSending) << "the planned run's file does not read and could not be moved aside:" << path;
    return { std::nullopt, aside };
}

std::optional<QString> PlanFile::write(const QString &path, const Kept &kept, const QDateTime &now)
{
    // Only a plan is replaced: anything else there is kept aside first.
    if (isThere(path) && !readBytes(path) && !moveAside(path, now))
        return QStringLiteral("something else is in its place and can't be moved aside");
    return saveAtomically(path, encode(kept));
}

std::optional<QString> PlanFile::remove(const QString &path)
{
    if (!isThere(path))
        return std::nullopt;
    // A file that is not a plan is not this code's to delete.
    if (!readBytes(path))
        return std::nullopt;
    QFile file(path);
    if (!file.remove())
        return asReason(file.errorString());
    return std::nullopt;
}
