// The replies kept up to date between looks against a full scan of the same logs and history, over
// histories and run logs that grow, are cut, rewritten and replaced between the looks.

#include <AppFolder.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <MessagesDB.h>
#include <Phone.h>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <ReplyScan.h>
#include <ReplyWatch.h>
#include <RunLog.h>
#include <TestHome.h>
#include <random>

namespace {

const QDateTime kStart(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc());
const QStringList kRunNames { QStringLiteral("Spring party"), QStringLiteral("Autumn"), QStringLiteral("Old run") };
const QStringList kStatuses { QStringLiteral("sent"), QStringLiteral("sent_unverified"), QStringLiteral("failed"),
    QStringLiteral("sent"), QStringLiteral("skipped") };
const QStringList kReplies { QStringLiteral("ok!"), QStringLiteral("STOP"), QStringLiteral("Stop texting me"),
    QStringLiteral("see you"), QString() };

QString phoneOf(int i)
{
    return QStringLiteral("+1555123%1").arg(i, 4, 10, QLatin1Char('0'));
}

QList<ReplyScan::Found> byPhone(QList<ReplyScan::Found> found)
{
    std::sort(found.begin(), found.end(), [](const ReplyScan::Found &a, const ReplyScan::Found &b) {
        return std::tie(a.phone, a.name) < std::tie(b.phone, b.name);
    });
    return found;
}

// Writes history and logs as Messages and the sending engine do, at random, from a seed.
struct World
{
    std::mt19937_64 rng;
    QString historyPath;
    QDateTime clock = kStart;
    int people = 12;

    int pick(int n) { return int(rng() % quint64(n)); }

    void messages(int n)
    {
        HistoryWriter w(historyPath);
        for (int i = 0; i < n; ++i) {
            const int who = pick(people);
            // The history files a number under any of its forms.
            const QStringList forms = phoneHandleVariants(phoneOf(who));
            HistoryWriter::Message m;
            m.handle = forms.at(pick(int(forms.size())));
            m.fromMe = pick(3) == 0;
            // Mostly now, sometimes from before (synced late from another device).
            m.date = HistoryTime::fromDateTime(clock.addSecs(pick(4) == 0 ? -pick(20000) : pick(60)));
            m.text = kReplies.at(pick(int(kReplies.size())));
            m.noText = m.text.isNull();
            m.line = QStringLiteral("+15559990000");
            if (pick(10) == 0) {
                m.groupName = QStringLiteral("Climbing");
                m.groupMembers = { phoneOf(who), phoneOf((who + 1) % people) };
            }
            w.insertMessage(m);
        }
    }

    LogEntry entry()
    {
        LogEntry e;
        const int who = pick(people);
        e.runName = kRunNames.at(pick(int(kRunNames.size())));
        // One number under two names: which entry of equal times stands shows in the name.
        e.name = QStringLiteral("Person %1%2").arg(who).arg(pick(2) == 0 ? QString() : QStringLiteral(" (work)"));
        e.phone = pick(20) == 0 ? QString() : phoneOf(who);
        e.service = QStringLiteral("iMessage");
        e.status = kStatuses.at(pick(int(kStatuses.size())));
        // Whole seconds, often equal: ties between logs must fall as the full scan has them.
        e.time = QDateTime::fromSecsSinceEpoch(clock.toSecsSinceEpoch() / 900 * 900 - pick(2) * 900, QTimeZone::utc());
        e.detail = pick(4) == 0 ? QStringLiteral("said \"hi\",\nthen left") : QString();
        return e;
    }

    void raw(const QString &runName, const QByteArray &bytes)
    {
        QFile f(runLogPath(runName));
        QVERIFY(f.open(QIODevice::Append));
        f.write(bytes);
    }

    // One change of the world between two looks.
    void change()
    {
        clock = clock.addSecs(30 + pick(600));
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
            for (int i = pick(6); i >= 0; --i)
                appendLog(entry());
            break;
        case 3:
        case 4:
            messages(1 + pick(8));
            break;
        case 5: {
            // A write cut short, inside a quoted field or not; the next append starts a row of its own.
            const LogEntry e = entry();
            const QByteArray line = RunLogFormat::line(e).toUtf8();
            raw(e.runName, line.left(1 + pick(int(line.size()) - 1)));
            break;
        }
        case 6: {
            // A rewrite of a log (its unverified sends settled), which replaces the file.
            const QString runName = kRunNames.at(pick(int(kRunNames.size())));
            QList<LogEntry> entries = loadLog(runName, clock);
            for (LogEntry &e : entries) {
                if (e.status == QLatin1String("sent_unverified"))
                    e.status = QStringLiteral("sent");
            }
            if (!entries.isEmpty())
                saveLog(runName, entries);
            break;
        }
        case 7:
            if (pick(3) == 0)
                QFile::remove(runLogPath(kRunNames.at(pick(int(kRunNames.size())))));
            else
                messages(1);
            break;
        case 8:
            if (pick(2) == 0) {
                // A hand-edited row whose time does not read: it stands for the moment of each look.
                raw(kRunNames.at(pick(int(kRunNames.size()))),
                    "yesterday,Autumn,Person 3," + phoneOf(3).toUtf8() + ",iMessage,,sent,\n");
            } else {
                appendLog(entry());
                messages(2);
            }
            break;
        default:
            messages(1);
            appendLog(entry());
            break;
        }
    }
};

} // namespace

class RepliesDifferentialTest : public QObject
{
    Q_OBJECT

private slots:
    void keptRepliesMatchAFullScan_data();
    void keptRepliesMatchAFullScan();
};

void RepliesDifferentialTest::keptRepliesMatchAFullScan_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<bool>("replaceHistory");
    // Few people: the same number in several logs at the same time, under different names.
    QTest::addColumn<int>("people");
    for (const quint64 seed : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 })
        QTest::addRow("seed %llu", seed) << seed << false << 12;
    for (const quint64 seed : { 13, 14, 15, 16 })
        QTest::addRow("more people, seed %llu", seed) << seed << false << 40;
    for (const quint64 seed : { 21, 22 })
        QTest::addRow("history replaced, seed %llu", seed) << seed << true << 12;
}

void RepliesDifferentialTest::keptRepliesMatchAFullScan()
{
    QFETCH(quint64, seed);
    QFETCH(bool, replaceHistory);
    QFETCH(int, people);
    TestHome home;
    World world { std::mt19937_64(seed), home.historyFile(), kStart, people };
    QVERIFY(QDir().mkpath(QFileInfo(world.historyPath).absolutePath()));
    world.messages(40);
    for (int i = 0; i < 20; ++i)
        appendLog(world.entry());

    ReplyWatch watch;
    const QString logs = AppFolder::logsFolder();
    int answered = 0;
    int optedOut = 0;
    for (int step = 0; step < 60; ++step) {
        const QString runName = kRunNames.at(step / 20);
        MessagesDB db;
        const ReplyScan kept = watch.look(db, runName, logs, world.clock);
        const ReplyScan full = ReplyScan::of(db, runName, logs, world.clock);
        QVERIFY(kept.complete);
        QCOMPARE(kept.replies, full.replies);
        QCOMPARE(byPhone(kept.optOuts), byPhone(full.optOuts));
        answered += int(full.replies.size());

        optedOut += int(full.optOuts.size());
        world.change();
        if (replaceHistory && step == 30) {
            // Another history in its place, with more messages than the one the answers were for.
            QVERIFY(QFile::remove(world.historyPath));
            QFile::remove(world.historyPath + QStringLiteral("-wal"));
            QFile::remove(world.historyPath + QStringLiteral("-shm"));
            world.messages(400);
        }
    }
    // The worlds are busy enough for the comparison to mean something.
    QVERIFY(answered > 0);
    QVERIFY(optedOut > 0);
}

QTEST_GUILESS_MAIN(RepliesDifferentialTest)
#include "test_replies_differential.moc"
