#include "Scenario.h"

#include <Phone.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

namespace {

QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray()) {
        if (e.isString())
            out.append(e.toString());
    }
    return out;
}

QString outcomeName(Scenario::Rule::Outcome o)
{
    switch (o) {
    case Scenario::Rule::Outcome::Sent:
        return QStringLiteral("sent");
    case Scenario::Rule::Outcome::Never:
        return QStringLiteral("never");
    case Scenario::Rule::Outcome::Delivered:
        break;
    }
    return QStringLiteral("delivered");
}

// Seconds under `key`, when there; false (with the reason) for anything but a number of seconds.
bool readSeconds(const QJsonObject &o, const char *key, std::chrono::milliseconds &out, QString *error)
{
    const QLatin1String name(key);
    if (!o.contains(name))
        return true;
    const double s = o.value(name).toDouble(-1);
    if (!(s >= 0)) {
        if (error)
            *error = name + QStringLiteral(" must be a number of seconds");
        return false;
    }
    out = std::chrono::milliseconds(qint64(std::llround(s * 1000)));
    return true;
}

QString lineFormName(Scenario::Rule::LineForm f)
{
    switch (f) {
    case Scenario::Rule::LineForm::Tel:
        return QStringLiteral("tel");
    case Scenario::Rule::LineForm::None:
        return QStringLiteral("none");
    case Scenario::Rule::LineForm::Plain:
        break;
    }
    return QStringLiteral("plain");
}

bool readRule(const QJsonObject &o, Scenario::Rule &rule, QString *error)
{
    if (!readSeconds(o, "settleAfter", rule.settleAfter, error)
        || !readSeconds(o, "handOverDelay", rule.handOverDelay, error))
        return false;
    if (o.contains(QLatin1String("outcome"))) {
        const QString name = o.value(QLatin1String("outcome")).toString();
        if (name == QLatin1String("delivered"))
            rule.outcome = Scenario::Rule::Outcome::Delivered;
        else if (name == QLatin1String("sent"))
            rule.outcome = Scenario::Rule::Outcome::Sent;
        else if (name == QLatin1String("never"))
            rule.outcome = Scenario::Rule::Outcome::Never;
        else {
            if (error)
                *error = QStringLiteral("outcome must be delivered, sent or never");
            return false;
        }
    }
    if (o.contains(QLatin1String("iMessageError")))
        rule.iMessageError = o.value(QLatin1String("iMessageError")).toInteger();
    if (o.contains(QLatin1String("smsError")))
        rule.smsError = o.value(QLatin1String("smsError")).toInteger();
    if (o.contains(QLatin1String("line")))
        rule.line = o.value(QLatin1String("line")).toString();
    if (o.contains(QLatin1String("lineForm"))) {
        const QString name = o.value(QLatin1String("lineForm")).toString();
        if (name == QLatin1String("plain"))
            rule.lineForm = Scenario::Rule::LineForm::Plain;
        else if (name == QLatin1String("tel"))
            rule.lineForm = Scenario::Rule::LineForm::Tel;
        else if (name == QLatin1String("none"))
            rule.lineForm = Scenario::Rule::LineForm::None;
        else {
            if (error)
                *error = QStringLiteral("lineForm must be plain, tel or none");
            return false;
        }
    }
    if (o.contains(QLatin1String("withoutHandle")))
        rule.withoutHandle = o.value(QLatin1String("withoutHandle")).toBool();
    if (o.contains(QLatin1String("scriptError")))
        rule.scriptError = o.value(QLatin1String("scriptError")).toString();
    if (o.contains(QLatin1String("scriptErrorNumber")))
        rule.scriptErrorNumber = o.value(QLatin1String("scriptErrorNumber")).toInt();
    if (o.contains(QLatin1String("recordedDespiteError")))
        rule.recordedDespiteError = o.value(QLatin1String("recordedDespiteError")).toBool();
    if (o.contains(QLatin1String("dateShift"))) {
        const QJsonValue v = o.value(QLatin1String("dateShift"));
        // Either sign: ahead of the clock or behind it, up to a year.
        if (!v.isDouble() || !(std::abs(v.toDouble()) <= 366.0 * 86400.0)) {
            if (error)
                *error = QStringLiteral("dateShift must be a number of seconds");
            return false;
        }
        rule.dateShift = std::chrono::milliseconds(qint64(v.toDouble() * 1000.0));
    }
    if (o.contains(QLatin1String("reply"))) {
        const QJsonObject r = o.value(QLatin1String("reply")).toObject();
        Scenario::Reply reply;
        if (!readSeconds(r, "after", reply.after, error))
            return false;
        if (r.value(QLatin1String("reaction")).toBool())
            reply.text.reset();
        else if (r.value(QLatin1String("text")).isString())
            reply.text = r.value(QLatin1String("text")).toString();
        else {
            if (error)
                *error = QStringLiteral("reply needs a text or \"reaction\": true");
            return false;
        }
        rule.reply = reply;
    }
    return true;
}

// Only what differs from `base`, so a saved scenario reads like a hand-written one.
QJsonObject writeRule(const Scenario::Rule &rule, const Scenario::Rule &base)
{
    QJsonObject o;
    if (rule.settleAfter != base.settleAfter)
        o.insert(QLatin1String("settleAfter"), double(rule.settleAfter.count()) / 1000.0);
    if (rule.handOverDelay != base.handOverDelay)
        o.insert(QLatin1String("handOverDelay"), double(rule.handOverDelay.count()) / 1000.0);
    if (rule.outcome != base.outcome)
        o.insert(QLatin1String("outcome"), outcomeName(rule.outcome));
    if (rule.iMessageError != base.iMessageError)
        o.insert(QLatin1String("iMessageError"), rule.iMessageError);
    if (rule.smsError != base.smsError)
        o.insert(QLatin1String("smsError"), rule.smsError);
    if (rule.line != base.line)
        o.insert(QLatin1String("line"), rule.line);
    if (rule.lineForm != base.lineForm)
        o.insert(QLatin1String("lineForm"), lineFormName(rule.lineForm));
    if (rule.withoutHandle != base.withoutHandle)
        o.insert(QLatin1String("withoutHandle"), rule.withoutHandle);
    if (rule.scriptError != base.scriptError && rule.scriptError)
        o.insert(QLatin1String("scriptError"), *rule.scriptError);
    if (rule.scriptErrorNumber != base.scriptErrorNumber)
        o.insert(QLatin1String("scriptErrorNumber"), rule.scriptErrorNumber);
    if (rule.recordedDespiteError != base.recordedDespiteError)
        o.insert(QLatin1String("recordedDespiteError"), rule.recordedDespiteError);
    if (rule.dateShift != base.dateShift)
        o.insert(QLatin1String("dateShift"), double(rule.dateShift.count()) / 1000.0);
    if (rule.reply != base.reply && rule.reply) {
        QJsonObject r { { QLatin1String("after"), double(rule.reply->after.count()) / 1000.0 } };
        if (rule.reply->text)
            r.insert(QLatin1String("text"), *rule.reply->text);
        else
            r.insert(QLatin1String("reaction"), true);
        o.insert(QLatin1String("reply"), r);
    }
    return o;
}

} // namespace

Scenario::Rule Scenario::ruleFor(const QString &handle) const
{
    const auto exact = recipients.constFind(handle);
    if (exact != recipients.cend())
        return *exact;
    if (const auto number = normalizedPhone(handle)) {
        for (auto it = recipients.cbegin(); it != recipients.cend(); ++it) {
            if (normalizedPhone(it.key()) == number)
                return it.value();
        }
    }
    return defaults;
}

QString Scenario::lineFor(const Rule &rule) const
{
    if (!rule.line.isEmpty())
        return rule.line;
    return lines.value(0);
}

std::optional<Scenario::Settlement> Scenario::settlement(const Rule &rule, const QString &service)
{
    const qint64 error = service == QLatin1String("SMS") ? rule.smsError : rule.iMessageError;
    if (error != 0)
        return Settlement { false, false, error };
    switch (rule.outcome) {
    case Rule::Outcome::Delivered:
        return Settlement { true, true, 0 };
    case Rule::Outcome::Sent:
        return Settlement { true, false, 0 };
    case Rule::Outcome::Never:
        break;
    }
    return std::nullopt;
}

QVariant Scenario::aliasesValue() const
{
    if (registered.isEmpty() && selected.isEmpty())
        return {};
    return QVariantMap { { QStringLiteral("allAliases"), registered },
        { QStringLiteral("selectedAliases"), selected } };
}

bool Scenario::saveAliases(const QString &path) const
{
    QJsonObject root;
    const QVariant value = aliasesValue();
    if (value.isValid())
        root.insert(QLatin1String("IMD-IDS-Aliases"), QJsonValue::fromVariant(value));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return f.commit();
}

std::optional<Scenario> Scenario::fromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    Scenario s;
    s.lines = strings(root.value(QLatin1String("lines")));
    s.registered = strings(root.value(QLatin1String("registered")));
    s.selected = strings(root.value(QLatin1String("selected")));
    if (!readRule(root.value(QLatin1String("default")).toObject(), s.defaults, error))
        return std::nullopt;
    const QJsonObject recipients = root.value(QLatin1String("recipients")).toObject();
    for (auto it = recipients.begin(); it != recipients.end(); ++it) {
        Rule r = s.defaults;
        if (!readRule(it.value().toObject(), r, error)) {
            if (error)
                *error = it.key() + QStringLiteral(": ") + *error;
            return std::nullopt;
        }
        s.recipients.insert(it.key(), r);
    }
    return s;
}

QByteArray Scenario::toJson() const
{
    QJsonObject root;
    root.insert(QLatin1String("lines"), QJsonArray::fromStringList(lines));
    root.insert(QLatin1String("registered"), QJsonArray::fromStringList(registered));
    root.insert(QLatin1String("selected"), QJsonArray::fromStringList(selected));
    Rule always; // settleAfter is always written, so the file says what the default delay is
    always.settleAfter = std::chrono::milliseconds(-1);
    root.insert(QLatin1String("default"), writeRule(defaults, always));
    QJsonObject rs;
    for (auto it = recipients.cbegin(); it != recipients.cend(); ++it)
        rs.insert(it.key(), writeRule(it.value(), defaults));
    root.insert(QLatin1String("recipients"), rs);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Scenario Scenario::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    return fromJson(f.readAll(), error).value_or(Scenario {});
}

bool Scenario::save(const QString &path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(toJson());
    return f.commit();
}
