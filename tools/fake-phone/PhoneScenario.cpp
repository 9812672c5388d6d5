#include "PhoneScenario.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool readRule(const QJsonObject &o, PhoneScenario::Rule &rule, QString *error)
{
    if (o.contains(u"outcome")) {
        const QString outcome = o.value(u"outcome").toString();
        if (outcome == u"sent")
            rule.outcome = PhoneScenario::Rule::Outcome::Sent;
        else if (outcome == u"failed")
            rule.outcome = PhoneScenario::Rule::Outcome::Failed;
        else if (outcome == u"silent")
            rule.outcome = PhoneScenario::Rule::Outcome::Silent;
        else {
            *error = QStringLiteral("unknown outcome \"%1\"").arg(outcome);
            return false;
        }
    }
    if (o.contains(u"outboxFirst"))
        rule.outboxFirst = o.value(u"outboxFirst").toBool();
    if (o.contains(u"reply")) {
        const QJsonObject reply = o.value(u"reply").toObject();
        rule.replyText = reply.value(u"text").toString();
        rule.replyAfter = std::chrono::milliseconds(reply.value(u"afterMs").toInteger(500));
    }
    if (o.contains(u"awayAfterMs"))
        rule.awayAfter = std::chrono::milliseconds(o.value(u"awayAfterMs").toInteger());
    if (o.contains(u"awayForMs"))
        rule.awayFor = std::chrono::milliseconds(o.value(u"awayForMs").toInteger());
    return true;
}

} // namespace

std::optional<PhoneScenario> PhoneScenario::load(const QString &path, QString *error)
{
    PhoneScenario s;
    if (path.isEmpty())
        return s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    s.settleAfter = std::chrono::milliseconds(root.value(u"settleAfterMs").toInteger(300));
    if (!readRule(root.value(u"default").toObject(), s.fallback, error))
        return std::nullopt;
    const QJsonObject recipients = root.value(u"recipients").toObject();
    for (auto it = recipients.begin(); it != recipients.end(); ++it) {
        Rule rule = s.fallback;
        if (!readRule(it.value().toObject(), rule, error))
            return std::nullopt;
        s.recipients.insert(it.key(), rule);
    }
    return s;
}
