// The check a run makes before every text, as the sending engine waits for it: who asked not to be texted,
// with the run logs and the history as the run leaves them after each text (one more line in the run's log,
// one more message in the history). Kept up to date between texts (ReplyWatch) and made afresh each time
// (ReplyScan::of, the full scan), each with the large run log and with none. The history is a copy of the
// large one, so that the texts can go into it. Time and CPU (the process's, over the look alone) are per text.
//
// Next to it, the sending-number discovery at a second start: the counts kept by the first start, with
// the messages written since (none, or a day's) read on top, against BM_Numbers, the full pass.

#include "BenchEnv.h"
#include "PeakMemory.h"

#include <HistoryLine.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <LineUseCache.h>
#include <MessagesDB.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimeZone>
#include <ReplyScan.h>
#include <ReplyWatch.h>
#include <RunLog.h>
#include <SaveFile.h>
#include <SendingNumbers.h>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

const QDateTime kNow(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc());

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A copy of the large history and a logs folder, beside the data (same disk), gone with the benchmark.
struct RunPlace
{
    QTemporaryDir dir { QDir(BenchEnv::data().root()).filePath(QStringLiteral("optout-XXXXXX")) };
    QString history = QDir(dir.path()).filePath(QStringLiteral("chat.db"));
    QString logs = QDir(dir.path()).filePath(QStringLiteral("logs"));
    QList<LogEntry> texts; // whom the run texts, in order

    explicit RunPlace(bool withLog)
    {
        QFile::copy(BenchEnv::data().historyFile(), history);
        QDir().mkpath(logs);
        const QString home = BenchEnv::data().home(5000);
        const QString big
            = QDir(BenchData::logsFolder(home)).filePath(RunLogFormat::fileName(BenchData::bigLogRunName()));
        if (withLog)
            QFile::copy(big, QDir(logs).filePath(RunLogFormat::fileName(BenchData::bigLogRunName())));
        // The people of the large log, texted again: numbers the history knows.
        QFile f(big);
        f.open(QIODevice::ReadOnly);
        for (const LogEntry &e : RunLogFormat::parse(RunLogFormat::decode(f.readAll()), kNow)) {
            if (!e.phone.isEmpty())
                texts.append(e);
            if (texts.size() == 2000)
                break;
        }
    }

    // What a text leaves behind: the user's message in the history, its line in the run log.
    void text(qsizetype i, const QDateTime &at)
    {
        LogEntry e = texts.at(i % texts.size());
        e.time = at;
        e.runName = BenchData::bigLogRunName();
        e.status = QStringLiteral("sent");
        {
            HistoryWriter w(history);
            HistoryWriter::Message m;
            m.handle = e.phone;
            m.text = QStringLiteral("Hi, see you on Friday?");
            m.line = BenchData::senderNumber();
            m.date = HistoryTime::fromDateTime(at);
            m.sent = m.delivered = true;
            w.insertMessage(m);
        }
        QFile log(QDir(logs).filePath(RunLogFormat::fileName(e.runName)));
        const bool fresh = !log.exists();
        log.open(QIODevice::Append);
        if (fresh)
            log.write((RunLogFormat::header() + QLatin1Char('\n')).toUtf8());
        log.write(RunLogFormat::line(e).toUtf8());
    }
};

// state.range(0): the large run log there (1) or none (0); state.range(1): kept up to date (1) or afresh (0).
void BM_OptOutCheck(benchmark::State &state)
{
    const bool withLog = state.range(0) != 0;
    const bool kept = state.range(1) != 0;
    RunPlace run(withLog);
    const QString runName = BenchData::bigLogRunName();
    ReplyWatch watch;
    {
        // The look the tracker makes when the list is loaded, before the run.
        MessagesDB db(run.history);
        watch.look(db, runName, run.logs, kNow);
    }
    qsizetype optedOut = 0;
    qsizetype i = 0;
    double cpu = 0;
    PeakMemory memory;
    for (auto _ : state) {
        const QDateTime at = kNow.addSecs(60 * ++i);
        run.text(i, at);
        QElapsedTimer t;
        const double cpuStart = cpuSeconds();
        t.start();
        const ReplyScan::Stamp stamp = ReplyScan::Stamp::of(run.history, run.logs, runName);
        MessagesDB db(run.history);
        const ReplyScan scan = kept ? watch.look(db, runName, run.logs, at) : ReplyScan::of(db, runName, run.logs, at);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        cpu += cpuSeconds() - cpuStart;
        benchmark::DoNotOptimize(stamp);
        optedOut = scan.optOuts.size();
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["cpu_ms_per_text"] = benchmark::Counter(cpu * 1000 / double(std::max<qsizetype>(i, 1)));
    state.counters["opted_out"] = benchmark::Counter(double(optedOut));
}

// The counts a first start kept when the history held `fresh` messages fewer: made with plain SQL outside
// the timer (the kept file of that moment).
LineUseCache keptBefore(MessagesDB &db, const QString &path, qint64 fresh)
{
    const qint64 highest = db.highestMessage();
    const qint64 mark = highest - fresh;
    const MessagesDB::Counted all = db.lineUseAbove(std::nullopt);
    const MessagesDB::Counted above = db.lineUseAbove(mark);
    QHash<QString, qint64> newer;
    for (const LineUse &u : above.uses)
        newer.insert(u.line, u.count);
    QHash<QString, std::optional<qint64>> lastSent;
    for (const MessagesDB::Row &r : db.query(QStringLiteral("SELECT destination_caller_id, MAX(date) FROM message "
                                                            "WHERE ROWID <= ? AND is_from_me = 1 GROUP BY 1"),
             { Bind(mark) })) {
        const QString *line = std::get_if<QString>(&r[0]);
        const qint64 *date = std::get_if<qint64>(&r[1]);
        if (!line || !date)
            continue;
        std::optional<qint64> &l = lastSent[HistoryLine::folded(*line)];
        l = std::max(l.value_or(*date), *date);
    }
    LineUseCache c;
    c.history = path;
    c.highest = mark;
    c.rows = all.rows - above.rows;
    c.lowest = db.lowestMessage();
    c.last = db.messageAt(mark);
    for (const LineUse &u : all.uses) {
        const qint64 count = u.count - newer.value(u.line);
        if (count > 0)
            c.uses.append(LineUse { u.line, count, lastSent.value(u.line) });
    }
    return c;
}

// state.range(0): the messages written since the first start.
void BM_Numbers_SecondStart(benchmark::State &state)
{
    const QString path = BenchEnv::data().historyFile();
    QTemporaryDir dir;
    const QString cacheFile = QDir(dir.path()).filePath(QStringLiteral("line-use.json"));
    QByteArray before;
    QList<NumberInfo> full;
    {
        MessagesDB db(path);
        before = keptBefore(db, path, state.range(0)).toJson();
        full = SendingNumbers::ranked(db.lineUse(), kNow);
    }
    bool afresh = true;
    bool same = false;
    PeakMemory memory;
    for (auto _ : state) {
        saveAtomically(cacheFile, before);
        QElapsedTimer t;
        t.start();
        MessagesDB db(path);
        const QList<NumberInfo> numbers
            = SendingNumbers::ranked(LineUseCache::lineUse(db, path, cacheFile, &afresh), kNow);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        same = numbers == full;
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["read_all"] = benchmark::Counter(afresh ? 1 : 0);
    state.counters["same_as_full_pass"] = benchmark::Counter(same ? 1 : 0);
}

} // namespace

BENCHMARK(BM_OptOutCheck)
    ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
    ->Iterations(20)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Numbers_SecondStart)
    ->Arg(0)
    ->Arg(1000)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
