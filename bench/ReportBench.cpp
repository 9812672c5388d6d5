// `parlane --report` on the prepared homes (5,000 or 2,000 contacts, the 1M-message history): the real
// program as a person runs it, timed from the start of the process to its exit, next to the floor: the same
// reading done by the least code in this process, one parse of the address book and the sending-number
// question stepped bare on one plain connection.

#include "BenchData.h"
#include "BenchEnv.h"
#include "PeakMemory.h"

#include <HistoryTime.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimeZone>
#include <VCardBook.h>
#include <VCardParser.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

const QDateTime kNow(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc());

bool report(const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME" })
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home);
    // Where the generated home keeps the data folder, named as well: a Mac does not find it by HOME.
    env.insert(QStringLiteral("PARLANE_SUPPORT_FOLDER"), BenchData::supportFolder(home));
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(BenchEnv::appProgram(), { QStringLiteral("--report") });
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_Report(benchmark::State &state)
{
    const QString home = BenchEnv::data().home(int(state.range(0)));
    report(home); // the file cache warm, as for the floor
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!report(home)) {
            state.SkipWithError("the report did not finish with status 0");
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    // The largest child's peak: every child here is one such report.
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["rss_peak_MiB"] = benchmark::Counter(double(usage.ru_maxrss) / 1024.0);
    state.counters["op_peak_MiB"] = benchmark::Counter(double(usage.ru_maxrss) / 1024.0);
}

void BM_Report_Floor(benchmark::State &state)
{
    const QDir contacts(BenchData::contactsFolder(BenchEnv::data().home(int(state.range(0)))));
    const QByteArray history = QFile::encodeName(BenchEnv::data().historyFile());
    const qint64 cutoff = HistoryTime::fromDateTime(kNow) - 7776000000000000LL;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        VCardBook book;
        for (const QString &name : contacts.entryList({ QStringLiteral("*.vcf") }, QDir::Files, QDir::Name)) {
            QFile f(contacts.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                book.addFile(name, VCardParser::parse(f));
        }
        book.resolve();
        benchmark::DoNotOptimize(book.contacts().size());
        sqlite3 *db = nullptr;
        sqlite3_open_v2(history.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
            "SELECT destination_caller_id, COUNT(*) FROM message\n"
            "WHERE destination_caller_id LIKE '+%' GROUP BY 1\n"
            "HAVING MAX(CASE WHEN is_from_me = 1 THEN date END) >= ?\n"
            "ORDER BY 2 DESC LIMIT 6",
            -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, cutoff);
        qint64 seen = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            seen += sqlite3_column_int64(stmt, 1);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        benchmark::DoNotOptimize(seen);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
}

} // namespace

BENCHMARK(BM_Report)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Report_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
