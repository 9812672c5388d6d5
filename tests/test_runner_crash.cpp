// Kills real runs at random moments and runs them again under the same run name: nobody may ever get a
// text twice, and no run-log entry may ever be lost.

#include <AppFolder.h>
#include <HistoryWriter.h>
#include <MessagesDB.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <RunLog.h>
#include <Scenario.h>
#include <SentTexts.h>
#include <SimHome.h>

using namespace std::chrono_literals;

class RunnerCrashTest : public QObject
{
    Q_OBJECT

private slots:
    void killedRunsNeverTextAnyoneTwice();
};

namespace {

constexpr int kPeople = 80;
const QString kRunName = QStringLiteral("Crash party");

QString phone(int i)
{
    return QStringLiteral("+1555100%1").arg(i, 4, 10, QLatin1Char('0'));
}

} // namespace

void RunnerCrashTest::killedRunsNeverTextAnyoneTwice()
{
    const QString sim = QStringLiteral(PARLANE_SIM_PATH);
    const QString driver = QStringLiteral(PARLANE_RUNNER_DRIVER_PATH);
    if (!QFileInfo(sim).isExecutable())
        QSKIP("the Messages substitute is not built");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const SimHome simHome(home.path());
    AppFolder::setApplicationSupportFolder(QDir(home.path()).filePath(QStringLiteral("share")));

    // Most texts settle quickly; some need the SMS fallback, one never settles.
    Scenario scenario;
    scenario.lines = { QStringLiteral("+15559876543") };
    scenario.registered = scenario.lines;
    scenario.defaults.settleAfter = 100ms;
    for (int i : { 3, 8, 14, 22, 41, 67 }) {
        Scenario::Rule r = scenario.defaults;
        r.iMessageError = 22;
        scenario.recipients.insert(phone(i), r);
    }
    Scenario::Rule never = scenario.defaults;
    never.outcome = Scenario::Rule::Outcome::Never;
    scenario.recipients.insert(phone(5), never);
    scenario.recipients.insert(phone(50), never);
    QVERIFY(QDir().mkpath(QFileInfo(simHome.scenario()).absolutePath()));
    QVERIFY(scenario.save(simHome.scenario()));
    HistoryWriter { simHome.history() };

    QRandomGenerator rng(20250314);
    QElapsedTimer budget;
    budget.start();
    int kills = 0;
    QStringList logged; // phones in the run log, in order
    for (int round = 0;; ++round) {
        const bool lastRound = QSet<QString>(logged.begin(), logged.end()).size() == kPeople
            && (kills >= 30 || budget.elapsed() > 45000);
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(driver, { home.path(), sim, kRunName, QString::number(kPeople) });
        QVERIFY(run.waitForStarted());
        // After the first 30 kills the runs live longer: kills that come every few hundred milliseconds leave a
        // run hardly past the people whose unconfirmed iMessage text Messages failed meanwhile (they are sent
        // again first), so the list would never be got through.
        const int killAfter = lastRound ? 120000 : kills >= 30 ? int(rng.bounded(4000, 8000)) : int(rng.bounded(20, 1000));
        if (!run.waitForFinished(killAfter)) {
            QVERIFY(!lastRound);
            run.kill();
            run.waitForFinished();
            ++kills;
        } else {
            QCOMPARE(run.exitStatus(), QProcess::NormalExit);
            QCOMPARE(run.exitCode(), 0);
        }

        const std::optional<QList<LogEntry>> log = readLog(kRunName);
        QVERIFY2(log, "the run log must stay readable");
        // A person comes again only after lines that did not count as sent (a text Messages failed after a kill);
        // whether they were texted twice is for the history to say, below.
        QStringList phones;
        for (const LogEntry &e : *log)
            phones.append(e.phone);
        QCOMPARE(phones.mid(0, logged.size()), logged);
        logged = phones;

        // The substitute writes the history meanwhile; a read may meet it busy and is tried again.
        QMap<QString, SentTexts> texts;
        for (int attempt = 0;; ++attempt) {
            try {
                texts = sentTextsByNumber(simHome.history());
                break;
            } catch (const DBError &e) {
                if (attempt == 100)
                    QFAIL(qPrintable(e.description()));
                QTest::qSleep(20);
            }
        }
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            if (it->accepted > 1) {
                // What the history and the log hold for that person tells a real second text from a race.
                QString story = it.key() + QStringLiteral(" was texted twice. History:");
                MessagesDB db(simHome.history());
                const auto rows = db.query(QStringLiteral("SELECT m.ROWID, m.service, m.error, m.is_sent, m.date FROM message m "
                                                          "JOIN handle h ON h.ROWID = m.handle_id WHERE h.id = ? ORDER BY m.ROWID"),
                    { it.key() });
                for (const MessagesDB::Row &r : rows)
                    story += QStringLiteral(" [%1 %2 error %3 sent %4 at %5]")
                                 .arg(std::get<qint64>(r[0]))
                                 .arg(std::get<QString>(r[1]))
                                 .arg(std::get<qint64>(r[2]))
                                 .arg(std::get<qint64>(r[3]))
                                 .arg(std::get<qint64>(r[4]));
                story += QStringLiteral(" Log:");
                for (const LogEntry &e : *log)
                    if (e.phone == it.key())
                        story += QStringLiteral(" [%1 %2 %3 %4]").arg(e.time.toString(Qt::ISODateWithMs), e.service, e.status, e.detail);
                QFAIL(qPrintable(story));
            }
            // An iMessage and its SMS fallback for each time the person was handed over.
            QVERIFY2(it->all <= 2 * phones.count(it.key()), qPrintable(it.key()));
            QVERIFY2(phones.contains(it.key()), qPrintable(it.key() + QStringLiteral(" is missing from the log")));
        }
        if (lastRound)
            break;
        QVERIFY2(budget.elapsed() < 150000, "the runs did not get through the list in time");
    }
    qInfo("%d runs killed", kills);
    QCOMPARE(QSet<QString>(logged.begin(), logged.end()).size(), kPeople);
    QVERIFY(kills >= 10);
}

QTEST_GUILESS_MAIN(RunnerCrashTest)
#include "test_runner_crash.moc"
