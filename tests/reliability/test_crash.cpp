// Kills a process that writes the settings or a run log at random moments, hundreds of times, and checks
// after every kill that the file is whole and that nothing acknowledged before the kill is lost.
#include "CrashStates.h"
#include "DriverProcess.h"

#include <AppConfig.h>
#include <HistoryWriter.h>
#include <MessagesDB.h>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QTimeZone>
#include <RunLog.h>
#include <SentTexts.h>
#include <TestHome.h>

using namespace std::chrono_literals;

namespace {

// Set PARLANE_RELIABILITY_SEED to repeat a run's kill times.
quint32 seed()
{
    static const quint32 s = [] {
        bool ok = false;
        const quint32 v = qEnvironmentVariable("PARLANE_RELIABILITY_SEED").toUInt(&ok);
        return ok ? v : quint32(20250314);
    }();
    return s;
}

// Kills per test; PARLANE_RELIABILITY_KILLS lowers it where every process runs slower (sanitizer builds).
int killCount()
{
    bool ok = false;
    const int n = qEnvironmentVariable("PARLANE_RELIABILITY_KILLS").toInt(&ok);
    return ok && n > 0 ? n : 300;
}

QStringList strayFiles(const QString &folder, const QSet<QString> &expected)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!expected.contains(QFileInfo(f).fileName()))
            out.append(f);
    }
    return out;
}

} // namespace

class CrashTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qInfo("kill times from seed %u (PARLANE_RELIABILITY_SEED)", seed()); }
    void settingsFileIsAlwaysOldOrNew();
    void runLogKeepsEveryAcknowledgedEntry();
    void rerunAfterKillsTextsNobodyTwice();
    void aPersonFailedAfterEachOfTwoKillsIsTextedAgain();
    void appendAfterCutOffTail_data();
    void appendAfterCutOffTail();
};

void CrashTest::settingsFileIsAlwaysOldOrNew()
{
    TestHome home;
    QRandomGenerator rng(seed());
    const int kills = killCount();
    qint64 onDisk = -1; // the round the file holds; -1 while there is no file
    int acknowledged = 0, killedMidLoop = 0, keptOld = 0, tookNew = 0;
    for (int k = 0; k < kills; ++k) {
        DriverProcess driver({ QStringLiteral("settings"), home.supportFolder() });
        QVERIFY(driver.start());
        // Timed from the moment the model has read the file: how long a process takes to start varies.
        QVERIFY(driver.waitForLine(QStringLiteral("loaded"), 30s));
        driver.killAfter(std::chrono::microseconds(rng.bounded(0, 40000)));

        qint64 lastSaved = -1;
        for (const QString &line : driver.lines()) {
            if (line.startsWith(QLatin1String("loaded ")))
                QCOMPARE(line.mid(7).toLongLong(), onDisk); // what the model read back is what the file held
            else if (line.startsWith(QLatin1String("saved ")))
                lastSaved = line.mid(6).toLongLong(), ++acknowledged;
        }
        QVERIFY2(driver.errorOutput().isEmpty(), qPrintable(driver.errorOutput()));

        QFile file(home.configFile());
        if (!file.exists()) {
            QCOMPARE(lastSaved, qint64(-1));
            QCOMPARE(onDisk, qint64(-1));
            continue;
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<AppConfig> read = AppConfig::fromJson(file.readAll());
        QVERIFY2(read, qPrintable(QStringLiteral("kill %1 left a settings file that does not read").arg(k)));
        const std::optional<qint64> round = CrashStates::settingsRound(*read);
        QVERIFY2(round, qPrintable(QStringLiteral("kill %1 left a settings file of no round").arg(k)));
        // The last acknowledged record, or the one being written when the kill came.
        const qint64 old = std::max(lastSaved, onDisk);
        QVERIFY2(*round == old || *round == old + 1,
            qPrintable(QStringLiteral("kill %1: file holds round %2, last saved %3").arg(k).arg(*round).arg(old)));
        if (lastSaved >= 0)
            ++killedMidLoop;
        (*round == old ? keptOld : tookNew)++;
        onDisk = *round;
    }
    const QStringList stray = strayFiles(home.dataFolder(), { QStringLiteral("config.json") });
    qInfo("settings: %d kills (%d after at least one save), %d saves acknowledged, file old %d / new %d times, "
          "always whole; %lld stray files",
        kills, killedMidLoop, acknowledged, keptOld, tookNew, qlonglong(stray.size()));
    QVERIFY(killedMidLoop > kills / 4);
    // A kill between writing the new file beside the old one and renaming it over the old one leaves the new
    // one behind, named config.json.XXXXXX; it is never read, but nothing removes it either.
    for (const QString &f : stray)
        QVERIFY2(QFileInfo(f).fileName().startsWith(QLatin1String("config.json.")), qPrintable(f));
}

void CrashTest::runLogKeepsEveryAcknowledgedEntry()
{
    TestHome home;
    const QString runName = QStringLiteral("Crash, \"test\" ../run");
    QRandomGenerator rng(seed() + 1);
    const int kills = killCount();
    QSet<int> appended; // acknowledged appends
    QMap<int, QString> settled; // acknowledged rewrites: index → status
    int lastAppended = -1, rewrites = 0, inFlightKept = 0;
    for (int k = 0; k < kills; ++k) {
        DriverProcess driver({ QStringLiteral("runlog"), home.supportFolder(), runName });
        QVERIFY(driver.start());
        QVERIFY(driver.waitForLine(QStringLiteral("loaded"), 30s));
        driver.killAfter(std::chrono::microseconds(rng.bounded(0, 30000)));
        for (const QString &line : driver.lines()) {
            const QStringList w = line.split(QLatin1Char(' '));
            QVERIFY2(w.first() != QLatin1String("unreadable"), "the driver found the log unreadable");
            if (w.first() == QLatin1String("A")) {
                appended.insert(w.at(1).toInt());
                lastAppended = std::max(lastAppended, w.at(1).toInt());
            } else if (w.first() == QLatin1String("S")) {
                settled.insert(w.at(1).toInt(), w.at(2));
                ++rewrites;
            }
        }
        QVERIFY2(driver.errorOutput().isEmpty(), qPrintable(driver.errorOutput()));

        const std::optional<QList<LogEntry>> log = readLog(runName);
        QVERIFY2(log, qPrintable(QStringLiteral("kill %1 left a log that does not read").arg(k)));
        QList<int> indices;
        for (const LogEntry &e : *log) {
            const int i = CrashStates::logIndex(e);
            QVERIFY2(i >= 0, qPrintable(QStringLiteral("kill %1 left a foreign row: %2").arg(k).arg(e.phone)));
            QVERIFY2(indices.isEmpty() || i > indices.last(), "entries out of order or repeated");
            indices.append(i);
            const LogEntry expected = CrashStates::logEntry(runName, i, e.status);
            QCOMPARE(e.name, expected.name);
            QCOMPARE(e.time, expected.time);
            if (settled.contains(i))
                QCOMPARE(e.status, settled.value(i));
        }
        for (int i : appended)
            QVERIFY2(
                indices.contains(i), qPrintable(QStringLiteral("kill %1 lost acknowledged entry %2").arg(k).arg(i)));
        for (int i : indices) {
            if (!appended.contains(i)) {
                // Written but not yet acknowledged when the kill came: only the one entry in flight.
                QCOMPARE(i, lastAppended + 1);
                appended.insert(i);
                lastAppended = i;
                ++inFlightKept;
            }
        }
        const QSet<QString> sent = sentPhones(runName);
        for (const LogEntry &e : *log)
            QCOMPARE(sent.contains(e.phone), e.countsAsSent());
    }
    const QStringList stray = strayFiles(home.logsFolder(), { RunLogFormat::fileName(runName) });
    qInfo("run log: %d kills, %lld entries acknowledged (%d more found written at the kill), %d rewrites "
          "acknowledged, none lost; %lld stray files",
        kills, qlonglong(appended.size()) - inFlightKept, inFlightKept, rewrites, qlonglong(stray.size()));
    QVERIFY(rewrites > 0);
    // As with the settings: a rewrite cut short leaves its temporary file, never read, never removed.
    for (const QString &f : stray)
        QVERIFY2(QFileInfo(f).fileName().startsWith(RunLogFormat::fileName(runName) + QLatin1Char('.')), qPrintable(f));
}

void CrashTest::rerunAfterKillsTextsNobodyTwice()
{
    TestHome home;
    QRandomGenerator rng(seed() + 2);
    const int people = 16;
    int kills = 0, lives = 0, midSend = 0, rounds = 0, textedAgain = 0, stepsBack = 0;
    const qint64 firstStart = QDateTime(QDate(2025, 3, 14), QTime(8, 0), QTimeZone::utc()).toSecsSinceEpoch();
    for (int round = 0; kills < killCount() && round < 200; ++round) {
        // Each round's run name has a month of its own; within it the clock steps back and forth from life to
        // life by up to two hours, so a life often finds the records of the one before dated ahead of it.
        qint64 start = firstStart + qint64(round) * 30 * 86400;
        const QString runName = QStringLiteral("Re-run %1").arg(round);
        rounds = round + 1;
        QSet<QString> onDiskBefore; // counted as sent by the log when this life started
        QMap<QString, bool> failedBefore; // texted before this life, every text failed by Messages
        const qint64 roundStart = start - 10 * 86400; // before any life's clock of this round
        bool finished = false;
        for (int life = 0; !finished && life < 60; ++life) {
            ++lives;
            if (life > 0) {
                const bool back = rng.bounded(2) == 0;
                start += back ? -qint64(rng.bounded(10, 7200)) : qint64(rng.bounded(10, 7200));
                if (back)
                    ++stepsBack;
            }
            DriverProcess driver({ QStringLiteral("run"), home.supportFolder(), home.historyFile(), runName,
                QString::number(people), QString::number(start) });
            QVERIFY(driver.start());
            // The last lives of a round run to the end, so every round finishes.
            const bool killed = life < 8;
            if (killed) {
                QVERIFY(driver.waitForLine(QStringLiteral("started"), 30s));
                driver.killAfter(std::chrono::microseconds(rng.bounded(0, 120000)));
                ++kills;
            } else {
                QVERIFY(driver.waitForExit(60s));
            }
            QSet<QString> texted;
            QString underWay; // texted, its verdict not yet in
            for (const QString &line : driver.lines()) {
                const QStringList w = line.split(QLatin1Char(' '));
                if (w.first() == QLatin1String("T")) {
                    // Only a person whose every earlier text Messages failed may be texted again: the re-check
                    // at the start of the life settled their unconfirmed entry as failed.
                    QVERIFY2(!onDiskBefore.contains(w.at(1)) || failedBefore.value(w.at(1)),
                        qPrintable(QStringLiteral("%1 texted again by a later run").arg(w.at(1))));
                    if (onDiskBefore.contains(w.at(1)))
                        ++textedAgain;
                    texted.insert(w.at(1));
                    underWay = w.at(1);
                } else if (w.first() == QLatin1String("U") && w.size() == 3 && w.at(1) == underWay) {
                    underWay.clear();
                } else if (w.first() == QLatin1String("done")) {
                    finished = true;
                }
            }
            QVERIFY2(!driver.crashed() || killed, qPrintable(driver.errorOutput()));
            if (killed && !underWay.isEmpty())
                ++midSend;
            // Whoever was handed to Messages, even in the instant before the kill, counts as sent on disk
            // (or failed, when Messages refused the script), so the next life leaves them out.
            const QList<LogEntry> log = loadLog(runName);
            QSet<QString> onDisk;
            for (const LogEntry &e : log) {
                if (e.countsAsSent())
                    onDisk.insert(e.phone);
            }
            for (const QString &p : texted) {
                const bool known
                    = std::any_of(log.cbegin(), log.cend(), [&](const LogEntry &e) { return e.phone == p; });
                QVERIFY2(known, qPrintable(QStringLiteral("%1 was texted but is not in the log").arg(p)));
            }
            // Nobody got a text twice: at most one text each that Messages did not fail (an unsettled one
            // counts: it may still go out).
            const QMap<QString, SentTexts> reached
                = sentTextsByNumber(home.historyFile(), QDateTime::fromSecsSinceEpoch(roundStart, QTimeZone::utc()));
            for (auto it = reached.cbegin(); it != reached.cend(); ++it)
                QVERIFY2(
                    it->accepted <= 1, qPrintable(QStringLiteral("%1 got %2 texts").arg(it.key()).arg(it->accepted)));
            for (const QString &p : std::as_const(onDiskBefore))
                QVERIFY2(
                    onDisk.contains(p) || failedBefore.value(p), qPrintable(p + QStringLiteral(" lost from the log")));
            failedBefore.clear();
            for (auto it = reached.cbegin(); it != reached.cend(); ++it)
                failedBefore.insert(it.key(), it->accepted == 0);
            onDiskBefore = onDisk;
        }
        QVERIFY2(finished, qPrintable(runName + QStringLiteral(" never finished")));
        QSet<QString> inLog;
        for (const LogEntry &e : loadLog(runName))
            inLog.insert(e.phone);
        QCOMPARE(inLog.size(), qsizetype(people));
    }
    qInfo("re-run: %d kills over %d lives of %d run names (the clock stepped back at %d starts), %d of them while a "
          "text was being handed over or verified; nobody got a text twice, nobody handed over missing from the log, "
          "every run name finished with everybody in its log; %d texted again after Messages failed their "
          "unconfirmed text",
        kills, lives, rounds, stepsBack, midSend, textedAgain);
    QVERIFY(kills >= killCount());
    QVERIFY(midSend > 0);
}

void CrashTest::aPersonFailedAfterEachOfTwoKillsIsTextedAgain()
{
    // Two kills, a minute apart, each while one person's iMessage text waits for Messages' verdict; Messages
    // fails each text after the kill. The third life must text the person again: every attempt failed.
    TestHome home;
    const QString runName = QStringLiteral("Killed twice");
    const int people = 3; // the driver's third person's texts never settle by themselves
    const QString person = CrashStates::phoneOf(2);
    const qint64 start = QDateTime(QDate(2025, 3, 14), QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch();
    auto failNewestText = [&] {
        qint64 row = -1;
        {
            MessagesDB db(home.historyFile());
            const auto rows = db.query(QStringLiteral("SELECT m.ROWID FROM message m JOIN handle h ON h.ROWID = "
                                                      "m.handle_id WHERE h.id = ? ORDER BY m.ROWID DESC LIMIT 1"),
                { Bind(person) });
            QVERIFY(!rows.isEmpty());
            row = std::get<qint64>(rows.first().first());
        }
        HistoryWriter(home.historyFile()).settle(row, false, false, 22);
    };
    for (int life = 0; life < 2; ++life) {
        DriverProcess driver({ QStringLiteral("run"), home.supportFolder(), home.historyFile(), runName,
            QString::number(people), QString::number(start + life * 60) });
        QVERIFY(driver.start());
        // Its text is in Messages and its entry on disk, unconfirmed.
        QVERIFY(driver.waitForLine(QStringLiteral("U ") + person, 30s));
        driver.killAfter(std::chrono::microseconds(0));
        QCOMPARE(loadLog(runName).constLast().phone, person);
        QCOMPARE(loadLog(runName).constLast().status, QStringLiteral("sent_unverified"));
        failNewestText();
    }
    QCOMPARE(sentTextsByNumber(home.historyFile()).value(person).all, 2);
    QCOMPARE(sentTextsByNumber(home.historyFile()).value(person).accepted, 0);

    DriverProcess driver({ QStringLiteral("run"), home.supportFolder(), home.historyFile(), runName,
        QString::number(people), QString::number(start + 120) });
    QVERIFY(driver.start());
    QVERIFY(driver.waitForExit(60s));
    QVERIFY2(driver.lines().contains(QStringLiteral("T %1 iMessage").arg(person)),
        qPrintable(driver.lines().join(QLatin1Char('\n'))));
    QCOMPARE(sentTextsByNumber(home.historyFile()).value(person).all, 3);
    QVERIFY(sentTextsByNumber(home.historyFile()).value(person).accepted <= 1);
    QStringList statuses;
    for (const LogEntry &e : loadLog(runName)) {
        if (e.phone == person)
            statuses.append(e.status);
    }
    QCOMPARE(statuses, (QStringList { "failed", "failed", "sent_unverified" }));
}

void CrashTest::appendAfterCutOffTail_data()
{
    QTest::addColumn<int>("keepFromEnd");
    // How much of the last line survives a power cut: nothing, a few bytes, half a character, the quoted
    // line feed, all but the final line feed.
    for (int cut : { 1, 2, 5, 9, 20, 40, 80, 120, 200, 400, 700 })
        QTest::addRow("cut %d bytes before the end", cut) << cut;
}

void CrashTest::appendAfterCutOffTail()
{
    QFETCH(int, keepFromEnd);
    TestHome home;
    const QString runName = QStringLiteral("Torn tail");
    QList<LogEntry> written;
    for (int i = 0; i < 5; ++i) {
        written.append(CrashStates::logEntry(runName, i, QStringLiteral("sent")));
        written.last().name += QStringLiteral(" ✓—"); // multi-byte characters to cut through
        appendLog(written.last());
    }
    QFile file(runLogPath(runName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const qsizetype lastLine = whole.lastIndexOf("\n2025-") + 1;
    QVERIFY(keepFromEnd < whole.size() - lastLine);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(whole.left(whole.size() - keepFromEnd));
    file.close();

    const LogEntry next = CrashStates::logEntry(runName, 5, QStringLiteral("sent_unverified"));
    appendLog(next);
    const std::optional<QList<LogEntry>> log = readLog(runName);
    QVERIFY(log);
    QVERIFY(log->size() == 5 || log->size() == 6);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(log->at(i).phone, written.at(i).phone);
        QCOMPARE(log->at(i).name, written.at(i).name);
        QCOMPARE(log->at(i).detail, written.at(i).detail);
    }
    // The cut entry survives only with its number and status whole.
    if (log->size() == 6) {
        QCOMPARE(log->at(4).phone, written.at(4).phone);
        QCOMPARE(log->at(4).status, written.at(4).status);
    }
    QCOMPARE(log->last().phone, next.phone);
    QCOMPARE(log->last().name, next.name);
    QCOMPARE(log->last().detail, next.detail);
    QCOMPARE(log->last().status, next.status);
}

QTEST_GUILESS_MAIN(CrashTest)
#include "test_crash.moc"
