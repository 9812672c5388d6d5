#include "RunLogGenerator.h"

#include "HistoryGenerator.h"

#include <LogEntry.h>
#include <QDir>
#include <QFile>
#include <RunLog.h>
#include <random>
#include <stdexcept>

RunLogGenerator::RunLogGenerator(const Population &population, int bookPeople, quint64 seed)
    : m_population(population)
    , m_bookPeople(bookPeople)
    , m_seed(seed)
{ }

QString RunLogGenerator::write(
    const QString &logsFolder, const QString &runName, int entries, const QDateTime &start) const
{
    std::mt19937_64 rng(m_seed);
    QList<int> people;
    for (int i = 0; i < m_bookPeople && i < m_population.people().size(); ++i) {
        const auto &p = m_population.people()[i];
        if (!p.phones.isEmpty() && p.phones.first().e164.startsWith(QLatin1Char('+')))
            people.append(i);
    }
    if (people.isEmpty())
        throw std::runtime_error("no people with numbers for the run log");

    QByteArray out = RunLogFormat::header().toUtf8() + '\n';
    QDateTime t = start;
    for (int k = 0; k < entries; ++k) {
        const auto &p
            = m_population.people()[people[std::uniform_int_distribution<qsizetype>(0, people.size() - 1)(rng)]];
        LogEntry e;
        // 30 to 60 s apart within a run, runs a day apart.
        t = k % 60 == 0 && k > 0 ? t.addDays(1) : t.addSecs(std::uniform_int_distribution<int>(30, 60)(rng));
        e.time = t;
        e.runName = runName;
        e.name = (p.givenName + QLatin1Char(' ') + p.familyName).trimmed();
        e.phone = p.phones.first().e164;
        const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
        if (roll < 84) {
            e.status = QStringLiteral("sent");
            e.service = roll < 74 ? QStringLiteral("iMessage") : QStringLiteral("SMS (fallback)");
            e.line = HistoryGenerator::lines()[0];
        } else if (roll < 93) {
            e.status = QStringLiteral("sent_unverified");
            e.service = QStringLiteral("iMessage");
            e.detail = QStringLiteral("Not confirmed by Messages within 20 seconds.");
        } else {
            e.status = QStringLiteral("failed");
            e.service = QStringLiteral("SMS (fallback)");
            e.detail = QStringLiteral("Messages said: \"Not Delivered\", error 22, then the SMS failed too.");
        }
        out += RunLogFormat::line(e).toUtf8();
    }
    QDir().mkpath(logsFolder);
    const QString path = QDir(logsFolder).filePath(RunLogFormat::fileName(runName));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}
