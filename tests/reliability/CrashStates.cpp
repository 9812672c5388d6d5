#include "CrashStates.h"


#include <QDateTime>
#include <QTimeZone>

namespace CrashStates {

AppConfig settings(qint64 round)
{
    AppConfig c;
    c.senderNumber = QStringLiteral("+1555%1").arg(round % 10000000, 7, 10, QLatin1Char('0'));
    c.delayMin = double(round % 90);
    c.delayMax = c.delayMin + 0.25;
    c.maxPerRun = round;
    c.sendingStart = QString::asprintf("%02lld:%02lld", round % 24, round % 60);
    c.sendingEnd = QStringLiteral("20:00");
    c.maxFailures = round % 5;
    c.verifyWait = 20;
    if (round % 3)
        c.selectedListId = QStringLiteral("group-%1").arg(round % 7);
    c.templates.insert(QStringLiteral("__all_contacts__"),
        QStringLiteral("Hi {first_name}, round %1 \"quoted\" \\ back\nline ✓ \u202e{custom_note}\n---\n")
            .arg(round)
            .repeated(400));
    for (int i = 0; i < 300; ++i) {
        c.notes.insert(QStringLiteral("contact-%1").arg(i),
            QStringLiteral("note %1 of round %2: \"see you\", C:\\path\\ — Grüße\n").arg(i).arg(round).repeated(4));
    }
    QStringList picked;
    for (qint64 i = 0; i < round % 50; ++i)
        picked.append(QStringLiteral("contact-%1").arg(i));
    c.picks.insert(QStringLiteral("__all_contacts__"), picked);
    c.picks.insert(QStringLiteral("group-1"), {});
    c.termsAccepted = round % 2 ? QStringLiteral("1") : QString();
    if (round % 2)
        c.termsAcceptedAt = 763650000.5 + double(round);
    return c;
}

std::optional<qint64> settingsRound(const AppConfig &config)
{
    if (config.maxPerRun < 0 || settings(config.maxPerRun) != config)
        return std::nullopt;
    return config.maxPerRun;
}

QString phoneOf(int index)
{
    return QStringLiteral("+1555%1").arg(index, 7, 10, QLatin1Char('0'));
}

LogEntry logEntry(const QString &runName, int index, const QString &status)
{
    LogEntry e;
    e.time = QDateTime(QDate(2025, 3, 14), QTime(9, 0), QTimeZone::utc()).addSecs(index);
    e.runName = runName;
    e.name = QStringLiteral("Person %1, \"the %1th\"\nof many").arg(index);
    e.phone = phoneOf(index);
    e.service = index % 4 ? QStringLiteral("iMessage") : QStringLiteral("SMS (fallback)");
    e.line = QStringLiteral("+15559876543");
    e.status = status;
    e.detail = QStringLiteral("detail %1, with a comma and a \"quote\" — ").arg(index).repeated(20);
    return e;
}

int logIndex(const LogEntry &entry)
{
    if (!entry.phone.startsWith(QLatin1String("+1555")) || entry.phone.size() != 12)
        return -1;
    bool ok = false;
    const int index = entry.phone.mid(5).toInt(&ok);
    return ok ? index : -1;
}

} // namespace CrashStates
