#include "OptOutStore.h"

#include "AppFolder.h"
#include "CoreLog.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

constexpr int kFormat = 1;

// To the millisecond: the history gives a reply's time with a fraction, and the same reply must compare equal
// to itself after the file is read back.
QString timeText(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Whether a kept reply time and one the history gives are the same reply. Files written with whole seconds
// hold a reply's time cut to its second: such a time stands for the whole second after it.
bool sameReply(const QDateTime &kept, const QDateTime &seen)
{
    if (kept == seen)
        return true;
    const qint64 k = kept.toMSecsSinceEpoch();
    const qint64 s = seen.toMSecsSinceEpoch();
    return k % 1000 == 0 && s > k && s < k + 1000;
}

// One record per reply: each start of a version that kept whole seconds noted the same reply again. The
// earliest notice stands, and the person is allowed again if any of the copies was.
QList<OptOut> oneRecordPerReply(const QList<OptOut> &records)
{
    QList<OptOut> out;
    out.reserve(records.size());
    QHash<QString, QList<qsizetype>> byPhone;
    for (const OptOut &o : records) {
        QList<qsizetype> &kept = byPhone[o.phone];
        const auto same = std::find_if(kept.cbegin(), kept.cend(), [&](qsizetype i) {
            return sameReply(out.at(i).replyTime, o.replyTime) || sameReply(o.replyTime, out.at(i).replyTime);
        });
        if (same == kept.cend()) {
            kept.append(out.size());
            out.append(o);
            continue;
        }
        OptOut &first = out[*same];
        first.replyTime = std::max(first.replyTime, o.replyTime); // the one with its fraction
        first.notedAt = std::min(first.notedAt, o.notedAt);
        if (o.allowedAgainAt && (!first.allowedAgainAt || *o.allowedAgainAt < *first.allowedAgainAt))
            first.allowedAgainAt = o.allowedAgainAt;
    }
    return out;
}

std::optional<QDateTime> timeOf(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODate);
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

} // namespace

QString OptOutStore::defaultPath()
{
    return QDir(AppFolder::path()).filePath(QStringLiteral("optouts.json"));
}

QByteArray OptOutStore::toJson(const QList<OptOut> &records)
{
    QJsonArray list;
    for (const OptOut &o : records) {
        QJsonObject r { { "phone", o.phone }, { "name", o.name }, { "reply", o.reply },
            { "replyTime", timeText(o.replyTime) }, { "notedAt", timeText(o.notedAt) } };
        if (o.allowedAgainAt)
            r.insert("allowedAgainAt", timeText(*o.allowedAgainAt));
        list.append(r);
    }
    return QJsonDocument(QJsonObject { { "format", kFormat }, { "optOuts", list } }).toJson(QJsonDocument::Indented);
}

std::optional<QList<OptOut>> OptOutStore::fromJson(const QByteArray &json, QString *problem)
{
    auto fail = [&](const QString &why) -> std::optional<QList<OptOut>> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(error.errorString());
    if (!doc.isObject() || !doc.object().value("optOuts").isArray())
        return fail(QStringLiteral("it holds no list of opt-outs"));
    QList<OptOut> out;
    const QJsonArray list = doc.object().value("optOuts").toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject r = list[i].toObject();
        OptOut o;
        o.phone = r.value("phone").toString();
        o.name = r.value("name").toString();
        o.reply = r.value("reply").toString();
        const auto replyTime = timeOf(r.value("replyTime"));
        const auto notedAt = timeOf(r.value("notedAt"));
        if (o.phone.isEmpty() || !replyTime || !notedAt)
            return fail(QStringLiteral("entry %1 lacks a number or a time").arg(i + 1));
        o.replyTime = *replyTime;
        o.notedAt = *notedAt;
        if (r.contains("allowedAgainAt")) {
            o.allowedAgainAt = timeOf(r.value("allowedAgainAt"));
            if (!o.allowedAgainAt)
                return fail(QStringLiteral("entry %1 has an unreadable time").arg(i + 1));
        }
        out.append(o);
    }
    return oneRecordPerReply(out);
}

OptOutStore::Read OptOutStore::read(const QString &path, const QDateTime &now)
{
    Read result;
    QFile file(path);
    if (!file.exists())
        return result;
    QString problem;
    std::optional<QList<OptOut>> records;
    if (file.open(QIODevice::ReadOnly))
        records = fromJson(file.readAll(), &problem);
    else
        problem = file.errorString();
    file.close();
    if (records) {
        result.records = *records;
        return result;
    }
    // Kept aside under a name of its own, so that the next write cannot land on it and nothing of it is
    // lost; two damaged files in one second get distinct names.
    const QString stem = path + QStringLiteral(".damaged-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = stem + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(path, aside)) {
        qCWarning(lcCore) << "could not move the damaged" << path << "aside";
        // Still not written over: the caller treats it as kept where it is.
        aside = path;
    }
    qCWarning(lcCore) << "the opt-out file" << path << "does not read (" << problem << "); kept as" << aside;
    result.keptAside = aside;
    result.problem = problem;
    return result;
}

std::optional<QString> OptOutStore::write(const QString &path, const QList<OptOut> &records)
{
    return saveAtomically(path, toJson(records));
}

std::optional<OptOut> OptOutStore::active(const QString &phone) const
{
    for (auto it = m_records.crbegin(); it != m_records.crend(); ++it) {
        if (it->phone == phone && it->active())
            return *it;
    }
    return std::nullopt;
}

bool OptOutStore::known(const QString &phone, const QDateTime &replyTime) const
{
    for (const OptOut &o : m_records) {
        if (o.phone == phone && (o.active() || o.replyTime >= replyTime || sameReply(o.replyTime, replyTime)))
            return true;
    }
    return false;
}

bool OptOutStore::note(const OptOut &optOut)
{
    if (known(optOut.phone, optOut.replyTime))
        return false;
    m_records.append(optOut);
    return true;
}

bool OptOutStore::allowAgain(const QString &phone, const QDateTime &at)
{
    bool changed = false;
    for (OptOut &o : m_records) {
        if (o.phone == phone && o.active()) {
            o.allowedAgainAt = at;
            changed = true;
        }
    }
    return changed;
}
