#include "AppConfig.h"

#include "CoreLog.h"

#include "AppFolder.h"
#include "SaveFile.h"

#include <SystemClock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringDecoder>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QDateTime &referenceDate()
{
    static const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return ref;
}

// A file larger than this is not a settings file anyone wrote.
constexpr qint64 kMaxSettingsBytes = 256 * 1024 * 1024;

bool readString(const QJsonObject &o, const char *key, QString &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool readDouble(const QJsonObject &o, const char *key, double &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}

bool readInt(const QJsonObject &o, const char *key, qint64 &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // An integer field holding 2.5 or 1e30 is of the wrong type, as a strict decoder sees it.
    if (!std::isfinite(d) || d != std::floor(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return false;
    out = v.toInteger(qint64(d));
    return true;
}

bool readStringMap(const QJsonObject &o, const char *key, QMap<QString, QString> &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isObject())
        return false;
    QMap<QString, QString> m;
    const QJsonObject obj = v.toObject();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!it.value().isString())
            return false;
        m.insert(it.key(), it.value().toString());
    }
    out = m;
    return true;
}

bool readStringList(const QJsonObject &o, const char *key, QStringList &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isArray())
        return false;
    QStringList list;
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isString())
            return false;
        list.append(e.toString());
    }
    out = list;
    return true;
}

bool readSpreadsheets(const QJsonObject &o, QList<AppConfig::Spreadsheet> &out)
{
    const QJsonValue v = o.value(QLatin1String("spreadsheets"));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isArray())
        return false;
    QList<AppConfig::Spreadsheet> list;
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isObject())
            return false;
        const QJsonObject sheet = e.toObject();
        AppConfig::Spreadsheet s;
        if (!readString(sheet, "path", s.path) || !readString(sheet, "phoneColumn", s.phoneColumn)
            || !readString(sheet, "firstNameColumn", s.firstNameColumn)
            || !readString(sheet, "nameColumn", s.nameColumn) || !readString(sheet, "identityColumn", s.identityColumn)
            || s.path.isEmpty())
            return false;
        list.append(s);
    }
    out = list;
    return true;
}

QJsonArray spreadsheetsJson(const QList<AppConfig::Spreadsheet> &sheets)
{
    QJsonArray a;
    for (const AppConfig::Spreadsheet &s : sheets) {
        QJsonObject o;
        o.insert(QStringLiteral("path"), s.path);
        // Only the columns chosen: the others are found from the file at every read.
        const std::pair<const char *, const QString *> columns[]
            = { { "phoneColumn", &s.phoneColumn }, { "firstNameColumn", &s.firstNameColumn },
                  { "nameColumn", &s.nameColumn }, { "identityColumn", &s.identityColumn } };
        for (const auto &[key, value] : columns) {
            if (!value->isEmpty())
                o.insert(QLatin1String(key), *value);
        }
        a.append(o);
    }
    return a;
}

bool readPicks(const QJsonObject &o, QMap<QString, QStringList> &out)
{
    const QJsonValue v = o.value(QLatin1String("picks"));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isObject())
        return false;
    QMap<QString, QStringList> m;
    const QJsonObject obj = v.toObject();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!it.value().isArray())
            return false;
        QStringList ids;
        for (const QJsonValue &e : it.value().toArray()) {
            if (!e.isString())
                return false;
            ids.append(e.toString());
        }
        m.insert(it.key(), ids);
    }
    out = m;
    return true;
}

} // namespace

double AppConfig::secondsSinceReference(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch() - referenceDate().toMSecsSinceEpoch()) / 1000.0;
}

AppConfig AppConfig::clamped() const
{
    const auto seconds = [](double v, double fallback) {
        return std::isfinite(v) ? std::clamp(v, 0.0, kMaxSeconds) : fallback;
    };
    AppConfig c = *this;
    c.delayMin = seconds(delayMin, AppConfig().delayMin);
    c.delayMax = seconds(delayMax, AppConfig().delayMax);
    c.verifyWait = seconds(verifyWait, AppConfig().verifyWait);
    // Below 1 both mean the same as 0 (one text a run; a pause after every failure).
    c.maxPerRun = std::clamp<qint64>(maxPerRun, 0, kMaxCount);
    c.maxFailures = std::clamp<qint64>(maxFailures, 0, kMaxCount);
    return c;
}

const AppConfig::Spreadsheet *AppConfig::spreadsheet(const QString &path) const
{
    for (const Spreadsheet &s : spreadsheets) {
        if (s.path == path)
            return &s;
    }
    return nullptr;
}

qint64 AppConfig::milliseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return qint64(std::ceil(std::min(seconds, kMaxSeconds) * 1000.0));
}

QDateTime AppConfig::dateFromReference(double seconds)
{
    // Ten thousand years either way: further is no date, and the product below stays in range.
    if (!std::isfinite(seconds))
        seconds = 0;
    seconds = std::clamp(seconds, -3.2e11, 3.2e11);
    return QDateTime::fromMSecsSinceEpoch(
        referenceDate().toMSecsSinceEpoch() + qint64(std::llround(seconds * 1000.0)), QTimeZone::utc());
}

QByteArray AppConfig::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("senderNumber"), senderNumber);
    o.insert(QStringLiteral("delayMin"), delayMin);
    o.insert(QStringLiteral("delayMax"), delayMax);
    o.insert(QStringLiteral("maxPerRun"), maxPerRun);
    o.insert(QStringLiteral("quietStart"), sendingStart);
    o.insert(QStringLiteral("quietEnd"), sendingEnd);
    o.insert(QStringLiteral("maxFailures"), maxFailures);
    o.insert(QStringLiteral("verifyWait"), verifyWait);
    if (selectedListId)
        o.insert(QStringLiteral("selectedGroupID"), *selectedListId);
    QJsonObject t;
    for (auto it = templates.begin(); it != templates.end(); ++it)
        t.insert(it.key(), it.value());
    o.insert(QStringLiteral("templates"), t);
    QJsonObject n;
    for (auto it = notes.begin(); it != notes.end(); ++it)
        n.insert(it.key(), it.value());
    o.insert(QStringLiteral("notes"), n);
    QJsonObject p;
    for (auto it = picks.begin(); it != picks.end(); ++it)
        p.insert(it.key(), QJsonArray::fromStringList(it.value()));
    o.insert(QStringLiteral("picks"), p);
    o.insert(QStringLiteral("termsAccepted"), termsAccepted);
    if (termsAcceptedAt)
        o.insert(QStringLiteral("termsAcceptedAt"), *termsAcceptedAt);
    if (phoneRegion)
        o.insert(QStringLiteral("phoneRegion"), *phoneRegion);
    if (!addressBookFolders.isEmpty())
        o.insert(QStringLiteral("addressBookFolders"), QJsonArray::fromStringList(addressBookFolders));
    if (!spreadsheets.isEmpty())
        o.insert(QStringLiteral("spreadsheets"), spreadsheetsJson(spreadsheets));
    if (sendingPhone) {
        o.insert(QStringLiteral("sendingPhone"),
            QJsonObject { { QStringLiteral("deviceId"), sendingPhone->deviceId },
                { QStringLiteral("name"), sendingPhone->name } });
    }
    // QJsonObject keeps its keys sorted, so every level comes out in sorted order.
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<AppConfig> AppConfig::fromJson(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    AppConfig c;
    bool ok = readString(o, "senderNumber", c.senderNumber) && readDouble(o, "delayMin", c.delayMin)
        && readDouble(o, "delayMax", c.delayMax) && readInt(o, "maxPerRun", c.maxPerRun)
        && readString(o, "quietStart", c.sendingStart) && readString(o, "quietEnd", c.sendingEnd)
        && readInt(o, "maxFailures", c.maxFailures) && readDouble(o, "verifyWait", c.verifyWait)
        && readStringMap(o, "templates", c.templates) && readStringMap(o, "notes", c.notes) && readPicks(o, c.picks)
        && readString(o, "termsAccepted", c.termsAccepted)
        && readStringList(o, "addressBookFolders", c.addressBookFolders) && readSpreadsheets(o, c.spreadsheets);
    if (!ok)
        return std::nullopt;
    c = c.clamped();
    const QJsonValue sel = o.value(QStringLiteral("selectedGroupID"));
    if (!sel.isUndefined() && !sel.isNull()) {
        if (!sel.isString())
            return std::nullopt;
        c.selectedListId = sel.toString();
    }
    const QJsonValue at = o.value(QStringLiteral("termsAcceptedAt"));
    if (!at.isUndefined() && !at.isNull()) {
        if (!at.isDouble())
            return std::nullopt;
        c.termsAcceptedAt = at.toDouble();
    }
    const QJsonValue region = o.value(QStringLiteral("phoneRegion"));
    if (!region.isUndefined() && !region.isNull()) {
        if (!region.isString())
            return std::nullopt;
        c.phoneRegion = region.toString();
    }
    const QJsonValue phone = o.value(QStringLiteral("sendingPhone"));
    if (!phone.isUndefined() && !phone.isNull()) {
        const QJsonObject p = phone.toObject();
        if (!phone.isObject() || !p.value(QStringLiteral("deviceId")).isString()
            || !p.value(QStringLiteral("name")).isString() || p.value(QStringLiteral("deviceId")).toString().isEmpty())
            return std::nullopt;
        c.sendingPhone = SendingPhone { p.value(QStringLiteral("deviceId")).toString(),
            p.value(QStringLiteral("name")).toString() };
    }
    return c;
}

namespace {

bool isThere(const QFileInfo &info)
{
    // A dangling link is there too: it is a name that a write would follow.
    return info.exists() || info.isSymLink();
}

// The record a settings file holds; nothing when it holds none (the reason in *why).
std::optional<AppConfig> readFile(const QString &path, const char **why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSettingsBytes) {
        *why = "could not read";
        return std::nullopt;
    }
    std::optional<AppConfig> read = AppConfig::fromJson(f.readAll());
    if (!read)
        *why = "is not a settings record in";
    return read;
}

// What the settings file was when this process last read or wrote it whole: while it is still that, a save
// need not read it again to know that it holds a settings record.
struct Known
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    bool link = false;
};

QMutex &knownLock()
{
    static QMutex m;
    return m;
}

Known &known()
{
    static Known k;
    return k;
}

Known stamp(const QString &path)
{
    const QFileInfo info(path);
    return Known { path, info.size(), info.lastModified(), info.isSymLink() };
}

void remember(const QString &path)
{
    QMutexLocker g(&knownLock());
    known() = stamp(path);
}

bool stillKnown(const QString &path)
{
    QMutexLocker g(&knownLock());
    const Known now = stamp(path);
    const Known &k = known();
    return k.path == now.path && k.size == now.size && k.modified == now.modified && k.link == now.link;
}

// Renames the file (or the link, not its target) out of the way; where it went, or nothing.
std::optional<QString> moveAside(const QString &path, const QDateTime &now)
{
    const QString base = path + QStringLiteral(".damaged-") + now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; isThere(QFileInfo(target)) && n < 1000; ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // QDir::rename renames the name itself; QFile::rename would give up on a dangling link.
    if (isThere(QFileInfo(target)) || !QDir().rename(path, target))
        return std::nullopt;
    return target;
}

} // namespace

AppConfig AppConfig::load()
{
    return load(AppFolder::configFile());
}

AppConfig AppConfig::load(const QString &path)
{
    const char *why = nullptr;
    const std::optional<AppConfig> read = readFile(path, &why);
    if (read) {
        remember(path);
        return *read;
    }
    if (isThere(QFileInfo(path)))
        qCWarning(lcCore) << "the settings file" << why << path << "; using the defaults";
    return AppConfig();
}

AppConfig AppConfig::loadKeepingDamaged(const QString &path, const QDateTime &now, std::optional<QString> *keptAs)
{
    if (keptAs)
        keptAs->reset();
    if (!isThere(QFileInfo(path)))
        return AppConfig();
    const char *why = nullptr;
    if (const std::optional<AppConfig> read = readFile(path, &why)) {
        remember(path);
        return *read;
    }
    const std::optional<QString> aside = moveAside(path, now);
    if (aside)
        qCWarning(lcCore) << "the settings file" << why << path << "; kept it as" << *aside << "and using the defaults";
    else
        qCWarning(lcCore) << "the settings file" << why << path << "and could not be moved aside; using the defaults";
    if (keptAs)
        *keptAs = aside;
    return AppConfig();
}

bool AppConfig::save(QString *problem) const
{
    return save(AppFolder::configFile(), problem);
}

bool AppConfig::save(const QString &path, QString *problem) const
{
    auto fail = [&](const QString &why) {
        qCWarning(lcCore) << "could not write the settings file" << path << ":" << why;
        if (problem)
            *problem = why;
        return false;
    };
    // Only a file, or the target of a link, that holds settings may be replaced.
    if (isThere(QFileInfo(path)) && !stillKnown(path)) {
        const char *why = nullptr;
        if (!readFile(path, &why)) {
            const std::optional<QString> aside = moveAside(path, SystemClock().now());
            if (!aside)
                return fail(QStringLiteral("it holds something other than settings and can't be moved aside"));
            qCWarning(lcCore) << "the settings file" << why << path << "; kept it as" << *aside;
        }
    }
    // A link still there leads to a settings record: the user keeps the file elsewhere, and it is written
    // there, by its own name.
    QString target = path;
    if (const QFileInfo info(path); info.isSymLink()) {
        target = info.canonicalFilePath();
        if (target.isEmpty())
            return fail(QStringLiteral("it is a link to a file that isn't there"));
    }
    if (const std::optional<QString> why = saveAtomically(target, toJson()))
        return fail(*why);
    remember(path);
    return true;
}

bool AppConfig::isOutsideSendingHours(const QDateTime &at) const
{
    const auto s = minutesOfDay(sendingStart);
    const auto e = minutesOfDay(sendingEnd);
    if (!s || !e)
        return false;
    const QTime local = at.toLocalTime().time();
    const qint64 t = qint64(local.hour()) * 60 + local.minute();
    if (*e >= *s)
        return t < *s || t > *e;
    return t < *s && t > *e;
}

QVariantMap AppConfig::templatesMap() const
{
    QVariantMap m;
    for (auto it = templates.begin(); it != templates.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

QVariantMap AppConfig::notesMap() const
{
    QVariantMap m;
    for (auto it = notes.begin(); it != notes.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

std::optional<qint64> minutesOfDay(const QString &text)
{
    QList<qint64> numbers;
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        qsizetype i = 0;
        bool negative = false;
        if (piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-'))) {
            negative = piece.at(0) == QLatin1Char('-');
            i = 1;
        }
        if (i >= piece.size())
            continue;
        bool valid = true;
        qint64 value = 0;
        for (; i < piece.size(); ++i) {
            const QChar c = piece.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                valid = false;
                break;
            }
            const int digit = c.unicode() - '0';
            // Accumulate negatively so that the most negative 64-bit value still reads.
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
                valid = false;
                break;
            }
            value = value * 10 - digit;
        }
        if (!valid)
            continue;
        if (!negative) {
            if (value == std::numeric_limits<qint64>::min())
                continue;
            value = -value;
        }
        numbers.append(value);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    qint64 hours;
    qint64 result;
    if (__builtin_mul_overflow(numbers[0], qint64(60), &hours) || __builtin_add_overflow(hours, numbers[1], &result))
        return std::nullopt;
    return result;
}
