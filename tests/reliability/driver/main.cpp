// reliability-driver: the other process of the reliability tests. It does one kind of work in a loop and
// acknowledges each step on standard output as soon as it is on disk, so a test that kills it at a random
// moment knows what must have survived.
//
//   reliability-driver settings SUPPORT                  rewrite the settings through the model, round after round
//   reliability-driver runlog SUPPORT BATCH              append run-log entries and settle some with rewrites
//   reliability-driver run SUPPORT HISTORY BATCH N START one run of N texts through the real engine, on a
//                                                         virtual clock starting at START (seconds since 1970)
//   reliability-driver busy-writer HISTORY               write a Messages history continuously; commands on stdin
//
// Acknowledgements are whole lines written with one write(2) each, so a kill never leaves half of one.

#include "CrashStates.h"

#include <AppFolder.h>
#include <AppModel.h>
#include <Composer.h>
#include <FirstStartFlow.h>
#include <HistoryAccess.h>
#include <RecipientsController.h>
#include <RunController.h>
#include <Runner.h>
#include <TestSend.h>
#include <CountingKeepAwake.h>
#include <FakeScriptRunner.h>
#include <FixedAliasSource.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ManualClock.h>
#include <MemoryContactStore.h>
#include <MessagesDB.h>
#include <MessagesTransport.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>
#include <RecordingWorkspace.h>
#include <RunLog.h>
#include <Runner.h>
#include <ScriptParser.h>
#include <SequenceRandomSource.h>
#include <SimulatedMessages.h>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

void ack(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            std::_Exit(4);
        done += n;
    }
}

int settingsLoop(const QString &support)
{
    AppFolder::setApplicationSupportFolder(support);
    ManualClock clock;
    SequenceRandomSource random;
    FakeScriptRunner scripts;
    FixedAliasSource aliases;
    CountingKeepAwake keepAwake;
    RecordingWorkspace workspace;
    // The model reads the file as it starts, the way the application does after a crash.
    AppModel model(AppModel::Environment { &clock, &random, &scripts, &aliases, &keepAwake, &workspace },
        std::make_unique<MemoryContactStore>());
    const std::optional<qint64> loaded = CrashStates::settingsRound(model.config());
    ack(QStringLiteral("loaded %1").arg(loaded.value_or(-1)));
    for (qint64 round = loaded.value_or(0) + 1; round < 1000000; ++round) {
        model.setConfig(CrashStates::settings(round));
        ack(QStringLiteral("saved %1").arg(round));
    }
    return 0;
}

int runLogLoop(const QString &support, const QString &runName)
{
    AppFolder::setApplicationSupportFolder(support);
    const std::optional<QList<LogEntry>> existing = readLog(runName);
    if (!existing) {
        ack(QStringLiteral("unreadable"));
        return 3;
    }
    // The engine's way: an in-memory copy of the file, appended to entry by entry and rewritten whole when a
    // pending send settles.
    QList<LogEntry> log = *existing;
    int next = 0;
    for (const LogEntry &e : log)
        next = std::max(next, CrashStates::logIndex(e) + 1);
    ack(QStringLiteral("loaded %1 %2").arg(log.size()).arg(next));
    for (int i = next; i < 1000000; ++i) {
        const LogEntry e
            = CrashStates::logEntry(runName, i, i % 3 ? QStringLiteral("sent") : QStringLiteral("sent_unverified"));
        appendLog(e);
        log.append(e);
        ack(QStringLiteral("A %1").arg(i));
        if (i % 4 != 3)
            continue;
        for (LogEntry &old : log) {
            if (old.status != QLatin1String("sent_unverified"))
                continue;
            const int index = CrashStates::logIndex(old);
            old.status = index % 2 ? QStringLiteral("sent") : QStringLiteral("failed");
            old.detail = index % 2 ? QString() : QStringLiteral("Messages error 22");
            saveLog(runName, log);
            ack(QStringLiteral("S %1 %2").arg(index).arg(old.status));
            break;
        }
    }
    return 0;
}

// Tells the test about every script before Messages sees it: a kill right after this line may or may not
// have let the text out, which is what the test needs to know.
class AnnouncingScriptRunner : public ScriptRunner
{
public:
    explicit AnnouncingScriptRunner(ScriptRunner &inner)
        : m_inner(inner)
    { }
    QCoro::Task<ScriptOutcome> run(QString script) override
    {
        try {
            const ScriptParser::Send send = ScriptParser::parse(script);
            ack(QStringLiteral("T %1 %2").arg(send.handle, send.service));
        } catch (const ScriptError &) {
            ack(QStringLiteral("T ? ?"));
        }
        co_return co_await m_inner.run(script);
    }

private:
    ScriptRunner &m_inner;
};

int runOnce(const QString &support, const QString &history, const QString &runName, int count, qint64 start)
{
    AppFolder::setApplicationSupportFolder(support);
    MessagesDB::setLocation(history);
    ManualClock clock(QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc()));
    FakeScriptRunner scripts;
    SimulatedMessages messages(clock, scripts, history);
    messages.setLine(QStringLiteral("+15559876543"));
    messages.defaults().settleAfter = 3s;
    for (int i = 0; i < count; ++i) {
        const QString phone = CrashStates::phoneOf(i);
        if (i % 5 == 1)
            messages.when(phone).iMessageError = 22; // fine by SMS
        else if (i % 7 == 2)
            messages.when(phone).outcome = SimulatedMessages::Rule::Outcome::Never;
        else if (i % 11 == 3)
            messages.when(phone).settleAfter = 9s; // settles during a later wait: a rewrite of the log
    }
    AnnouncingScriptRunner announcing(scripts);
    MessagesTransport transport(announcing);
    SequenceRandomSource random;
    CountingKeepAwake keepAwake;
    Runner runner(transport, clock, random, keepAwake);

    // Every log change is on disk when the signal comes (appended, or the file rewritten).
    QObject::connect(&runner, &Runner::logChanged, [&] {
        if (!runner.log().isEmpty())
            ack(QStringLiteral("L %1 %2").arg(runner.log().last().phone, runner.log().last().status));
    });
    QObject::connect(&runner, &Runner::logEntryChanged, [&](int index) {
        const LogEntry &e = runner.log().at(index);
        ack(QStringLiteral("U %1 %2").arg(e.phone, e.status));
    });

    QList<Item> items;
    for (int i = 0; i < count; ++i)
        items.append(
            Item { QStringLiteral("Person %1").arg(i), CrashStates::phoneOf(i), QStringLiteral("Hello %1").arg(i) });
    AppConfig config;
    config.senderNumber = QStringLiteral("+15559876543");
    config.delayMin = 6;
    config.delayMax = 6;
    config.verifyWait = 2;
    config.maxPerRun = 100000;
    config.maxFailures = 100000;
    config.sendingStart = QStringLiteral("any time"); // unreadable hours: no sending-hours pause
    runner.start(runName, items, config);
    ack(QStringLiteral("started %1").arg(runner.total()));
    // Virtual time passes in step with a little real time, so a kill lands in each part of the run (the
    // wait for the history's verdict, the pause between texts) about as often as it would in real life.
    bool finished = false;
    ManualClock::drain();
    for (int step = 0; step < 2 * 3600 * 24 && !finished; ++step) {
        clock.advance(500ms);
        std::this_thread::sleep_for(200us);
        finished = runner.state() == Runner::State::done;
    }
    ack(finished ? QStringLiteral("done") : QStringLiteral("stuck"));
    return finished ? 0 : 5;
}

// --- The busy history --------------------------------------------------------------------------------------

class LineQueue
{
public:
    void push(std::string line)
    {
        std::lock_guard g(m_lock);
        m_lines.push_back(std::move(line));
    }
    std::optional<std::string> pop()
    {
        std::lock_guard g(m_lock);
        if (m_lines.empty())
            return std::nullopt;
        std::string s = std::move(m_lines.front());
        m_lines.pop_front();
        return s;
    }

private:
    std::mutex m_lock;
    std::deque<std::string> m_lines;
};

qint64 historyNow()
{
    return HistoryTime::fromDateTime(QDateTime::currentDateTimeUtc());
}

void execOrDie(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "busy-writer: %s: %s\n", qPrintable(sql), error ? error : "?");
        std::_Exit(6);
    }
}

// Commands, one per line:
//   seed N                         N older messages over 400 handles and two lines, then "seeded"
//   rate N                         N background inserts (and as many updates of older rows) per second
//   record HANDLE SERVICE LINE MS OUTCOME   a text from the user, unsent, settled MS later with OUTCOME
//                                  (sent, delivered, never, or error:N); answers "recorded ROWID"
//   lock MS                        hold an exclusive lock for MS (readers then fail); "locked", "unlocked"
//   auto-lock EVERY FOR            from now on, an exclusive lock of FOR ms every EVERY ms
//   quit
int busyWriter(const QString &path)
{
    // Everyday traffic at a high rate; a crash of this process is not what is tested here.
    auto openWriter = [&] {
        auto w = std::make_unique<HistoryWriter>(path);
        w->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        return w;
    };
    std::unique_ptr<HistoryWriter> writerPtr = openWriter();
    // A second connection of our own for the lock: the writer's statements need their own transactions.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 6;
    sqlite3_busy_timeout(db, 10000);

    LineQueue commands;
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line))
            commands.push(line);
        commands.push("quit");
    });
    reader.detach();

    QRandomGenerator rng(20250314);
    const QStringList lines { QStringLiteral("+15559876543"), QStringLiteral("+15550104477") };
    auto handle = [&](int i) { return QStringLiteral("+1555%1").arg(200000 + i, 7, 10, QLatin1Char('0')); };
    struct Due
    {
        qint64 rowid;
        Scenario::Settlement outcome;
    };
    std::multimap<qint64, Due> due; // by real time in ms
    double rate = 0;
    qint64 lockEvery = 0, lockFor = 0, nextLock = 0;
    qint64 nextWrite = QDateTime::currentMSecsSinceEpoch();
    qint64 written = 0;
    QList<qint64> traffic; // the latest rows of the background traffic
    const qint64 began = QDateTime::currentMSecsSinceEpoch();
    int locks = 0;

    auto settleDue = [&](bool insideLock) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        while (!due.empty() && due.begin()->first <= now) {
            const Due d = due.begin()->second;
            due.erase(due.begin());
            if (insideLock) {
                execOrDie(db,
                    QStringLiteral("UPDATE message SET is_sent = %1, is_delivered = %2, error = %3 WHERE ROWID = %4")
                        .arg(int(d.outcome.sent))
                        .arg(int(d.outcome.delivered))
                        .arg(d.outcome.error)
                        .arg(d.rowid));
            } else {
                writerPtr->settle(d.rowid, d.outcome.sent, d.outcome.delivered, d.outcome.error);
            }
        }
    };
    auto holdLock = [&](qint64 ms) {
        // In WAL mode only an exclusive locking mode keeps readers out; Messages' long transactions do this.
        // The writer's own connection would keep the lock from being taken, so it steps aside meanwhile.
        writerPtr.reset();
        execOrDie(db, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        execOrDie(db, QStringLiteral("BEGIN EXCLUSIVE"));
        execOrDie(db, QStringLiteral("UPDATE message SET is_read = 1 WHERE ROWID = (SELECT MAX(ROWID) FROM message)"));
        ack(QStringLiteral("locked"));
        ++locks;
        const qint64 end = QDateTime::currentMSecsSinceEpoch() + ms;
        while (QDateTime::currentMSecsSinceEpoch() < end) {
            settleDue(true);
            std::this_thread::sleep_for(2ms);
        }
        execOrDie(db, QStringLiteral("COMMIT"));
        execOrDie(db, QStringLiteral("PRAGMA locking_mode=NORMAL"));
        execOrDie(db, QStringLiteral("SELECT 1 FROM message LIMIT 1")); // lets go of the lock
        writerPtr = openWriter();
        ack(QStringLiteral("unlocked"));
    };

    ack(QStringLiteral("ready"));
    while (true) {
        while (const std::optional<std::string> raw = commands.pop()) {
            const QStringList words = QString::fromStdString(*raw).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            const QString &cmd = words.first();
            if (cmd == QLatin1String("quit")) {
                ack(QStringLiteral("wrote %1 messages (and as many updates) in %2 s, held %3 locks")
                        .arg(written)
                        .arg(double(QDateTime::currentMSecsSinceEpoch() - began) / 1000.0, 0, 'f', 1)
                        .arg(locks));
                sqlite3_close(db);
                return 0;
            } else if (cmd == QLatin1String("seed") && words.size() == 2) {
                // A history of some size in one go: 400 one-to-one chats, N older messages over the last N
                // minutes on two lines, half of them from the user.
                const qint64 n = words.at(1).toLongLong();
                const QString numbers
                    = QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < %1) ");
                execOrDie(db, QStringLiteral("BEGIN IMMEDIATE"));
                execOrDie(db,
                    numbers.arg(399)
                        + QStringLiteral("INSERT OR IGNORE INTO handle (id, service) "
                                         "SELECT '+15550' || (200000 + i), 'iMessage' FROM c"));
                execOrDie(db,
                    QStringLiteral("INSERT OR IGNORE INTO chat (guid, style, chat_identifier, service_name) "
                                   "SELECT 'iMessage;-;' || id, 45, id, 'iMessage' FROM handle"));
                execOrDie(db,
                    QStringLiteral("INSERT OR IGNORE INTO chat_handle_join (chat_id, handle_id) "
                                   "SELECT c.ROWID, h.ROWID FROM chat c JOIN handle h ON c.chat_identifier = h.id"));
                execOrDie(db,
                    numbers.arg(n - 1)
                        + QStringLiteral(
                            "INSERT INTO message (guid, text, handle_id, service, error, date, "
                            "is_delivered, is_from_me, is_sent, destination_caller_id) "
                            "SELECT 'seed-' || i, 'older message ' || i, "
                            "(SELECT ROWID FROM handle WHERE id = '+15550' || (200000 + i % 400)), "
                            "CASE WHEN i % 9 = 0 THEN 'SMS' ELSE 'iMessage' END, 0, %1 - (%2 - i) * 60000000000, "
                            "i % 2, i % 2, i % 2, "
                            "CASE WHEN i % 7 = 0 THEN '+15550104477' ELSE '+15559876543' END FROM c")
                              .arg(historyNow())
                              .arg(n));
                execOrDie(db,
                    QStringLiteral("INSERT OR IGNORE INTO chat_message_join (chat_id, message_id, message_date) "
                                   "SELECT j.chat_id, m.ROWID, m.date FROM message m "
                                   "JOIN chat_handle_join j ON j.handle_id = m.handle_id WHERE m.guid LIKE 'seed-%'"));
                execOrDie(db, QStringLiteral("COMMIT"));
                ack(QStringLiteral("seeded"));
            } else if (cmd == QLatin1String("rate") && words.size() == 2) {
                rate = words.at(1).toDouble();
            } else if (cmd == QLatin1String("record") && words.size() == 6) {
                HistoryWriter::Message m;
                m.handle = words.at(1);
                m.service = words.at(2);
                m.line = words.at(3);
                m.text = QStringLiteral("text to %1").arg(m.handle);
                m.date = historyNow();
                const qint64 rowid = writerPtr->insertMessage(m);
                const QString outcome = words.at(5);
                if (outcome != QLatin1String("never")) {
                    Scenario::Settlement s;
                    if (outcome.startsWith(QLatin1String("error:")))
                        s.error = outcome.mid(6).toLongLong();
                    else
                        s = { true, outcome == QLatin1String("delivered"), 0 };
                    due.insert({ QDateTime::currentMSecsSinceEpoch() + words.at(4).toLongLong(), Due { rowid, s } });
                }
                ack(QStringLiteral("recorded %1").arg(rowid));
            } else if (cmd == QLatin1String("lock") && words.size() == 2) {
                holdLock(words.at(1).toLongLong());
            } else if (cmd == QLatin1String("auto-lock") && words.size() == 3) {
                lockEvery = words.at(1).toLongLong();
                lockFor = words.at(2).toLongLong();
                nextLock = QDateTime::currentMSecsSinceEpoch() + lockEvery;
            } else {
                std::fprintf(stderr, "busy-writer: unknown command: %s\n", raw->c_str());
            }
        }

        settleDue(false);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (lockEvery > 0 && now >= nextLock) {
            holdLock(lockFor);
            nextLock = QDateTime::currentMSecsSinceEpoch() + lockEvery;
        }
        if (rate > 0) {
            // Messages' everyday traffic: incoming and outgoing texts, and flags flipping on older rows.
            // When the disk is slower than the rate, the backlog is dropped rather than starving the commands.
            if (now - nextWrite > 100)
                nextWrite = now;
            for (int burst = 0; burst < 5 && nextWrite <= now; ++burst) {
                HistoryWriter::Message m;
                m.handle = handle(int(rng.bounded(400)));
                m.line = lines.at(rng.bounded(2));
                m.fromMe = rng.bounded(2);
                m.text = QStringLiteral("busy %1").arg(written);
                m.date = historyNow();
                // Only its own rows change: a test's recorded sends keep the outcome the test asked for.
                traffic.append(writerPtr->insertMessage(m));
                if (traffic.size() > 10)
                    traffic.removeFirst();
                writerPtr->settle(traffic.at(rng.bounded(traffic.size())), true, rng.bounded(2), 0);
                ++written;
                nextWrite += std::max<qint64>(1, qint64(1000.0 / rate));
            }
        } else {
            nextWrite = now;
        }
        std::this_thread::sleep_for(1ms);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 2 && args[0] == QLatin1String("settings"))
            return settingsLoop(args[1]);
        if (args.size() == 3 && args[0] == QLatin1String("runlog"))
            return runLogLoop(args[1], args[2]);
        if (args.size() == 6 && args[0] == QLatin1String("run"))
            return runOnce(args[1], args[2], args[3], args[4].toInt(), args[5].toLongLong());
        if (args.size() == 2 && args[0] == QLatin1String("busy-writer"))
            return busyWriter(args[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "reliability-driver: %s\n", e.what());
        return 7;
    }
    std::fprintf(stderr, "usage: see the top of tests/reliability/driver/main.cpp\n");
    return 2;
}
