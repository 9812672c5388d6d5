// Building the chosen list's recipients: the whole address book ("All Contacts") against the 1M-message
// history, cold (first load after start: the address book is parsed) and warm (a reload with unchanged
// files), next to the floor: the thread queries alone, prepared once and stepped in a bare loop on the same
// database, plus reading the vCard files' bytes.

#include <qcoro/qcorotask.h>
#include "BenchEnv.h"
#include "BenchModel.h"
#include "PeakMemory.h"

#include <AppFolder.h>
#include <ContactsService.h>
#include <Phone.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <benchmark/benchmark.h>
#include <map>
#include <sqlite3.h>

namespace {

void reportList(benchmark::State &state, AppModel &m)
{
    qint64 usable = 0, threads = 0;
    for (const Recipient &r : m.recipients()->recipients()) {
        usable += r.usable;
        threads += r.thread.has_value();
    }
    state.counters["people"] = benchmark::Counter(double(m.recipients()->recipients().size()));
    state.counters["usable"] = benchmark::Counter(double(usable));
    state.counters["threads"] = benchmark::Counter(double(threads));
}

void BM_LoadRecipients_Cold(benchmark::State &state)
{
    BenchModel bench(BenchEnv::data(), int(state.range(0)));
    bench.pickPeople();
    PeakMemory memory;
    for (auto _ : state) {
        AppModel &m = bench.restart();
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(m.recipients()->loadRecipientsTask());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    reportList(state, bench.model());
}

void BM_LoadRecipients_Warm(benchmark::State &state)
{
    BenchModel bench(BenchEnv::data(), int(state.range(0)));
    bench.pickPeople();
    AppModel &m = bench.model();
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(m.recipients()->loadRecipientsTask());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    reportList(state, m);
}

// The least code that does the load's outside work: list and read the address book's files, open the
// history, and run the same thread query for the same people, one statement per distinct parameter count.
struct FloorWork
{
    QString contactsFolder;
    QByteArray history;
    QList<QList<QByteArray>> handles; // per usable person, the texts the thread query binds
    QByteArray pragmas; // connection settings tried on top (empty for the floor itself)
    bool perChat = false; // the per-conversation form of the query (see BM_ThreadQueries_PerChat)
    QList<QByteArray> *answers = nullptr; // when given, collects each person's service and line

    qint64 run() const
    {
        qint64 seen = 0;
        const QDir dir(contactsFolder);
        for (const QString &name : dir.entryList({ QStringLiteral("*.vcf") }, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                seen += f.readAll().size();
        }
        sqlite3 *db = nullptr;
        sqlite3_open_v2(history.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        if (!pragmas.isEmpty())
            sqlite3_exec(db, pragmas.constData(), nullptr, nullptr, nullptr);
        sqlite3_stmt *probe = nullptr;
        sqlite3_prepare_v2(db, "SELECT 1 FROM message LIMIT 1", -1, &probe, nullptr);
        sqlite3_step(probe);
        sqlite3_finalize(probe);
        std::map<qsizetype, sqlite3_stmt *> statements;
        for (const QList<QByteArray> &binds : handles) {
            sqlite3_stmt *&stmt = statements[binds.size()];
            if (!stmt) {
                QByteArray in;
                for (qsizetype i = 0; i < binds.size(); ++i)
                    in += i ? ",?" : "?";
                const QByteArray sql = perChat
                    ? "SELECT m.service, m.destination_caller_id FROM chat_handle_join ch\n"
                      "JOIN handle h ON h.ROWID = ch.handle_id\n"
                      "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                      "JOIN message m ON m.ROWID = (SELECT j.message_id FROM chat_message_join j\n"
                      "  JOIN message e ON e.ROWID = j.message_id\n"
                      "  WHERE j.chat_id = c.ROWID AND e.error = 0 ORDER BY j.message_date DESC LIMIT 1)\n"
                      "WHERE h.id IN ("
                        + in + ")\nORDER BY m.date DESC LIMIT 1"
                    : "SELECT m.service, m.destination_caller_id FROM chat_handle_join ch\n"
                      "JOIN handle h ON h.ROWID = ch.handle_id\n"
                      "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                      "JOIN chat_message_join j ON j.chat_id = c.ROWID\n"
                      "JOIN message m ON m.ROWID = j.message_id\n"
                      "WHERE h.id IN ("
                        + in + ") AND m.error = 0\nORDER BY m.date DESC LIMIT 1";
                sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
            }
            for (qsizetype i = 0; i < binds.size(); ++i)
                sqlite3_bind_text(stmt, int(i + 1), binds[i].constData(), int(binds[i].size()), SQLITE_STATIC);
            QByteArray answer;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                seen += sqlite3_column_bytes(stmt, 0) + sqlite3_column_bytes(stmt, 1);
                if (answers)
                    answer = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))) + '|'
                        + reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
            }
            if (answers)
                answers->append(answer);
            sqlite3_reset(stmt);
        }
        for (auto &[n, stmt] : statements)
            sqlite3_finalize(stmt);
        sqlite3_close(db);
        return seen;
    }
};

FloorWork floorWork(int people, QByteArray pragmas = {}, bool perChat = false)
{
    BenchModel bench(BenchEnv::data(), people);
    AppModel &m = bench.model();
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QHash<QString, QStringList> emails;
    for (const StoreContact &c : m.contacts().allContacts())
        emails.insert(c.identifier, c.emailAddresses);
    FloorWork work { AppFolder::contactsFolder(), QFile::encodeName(BenchEnv::data().historyFile()), {}, pragmas,
        perChat };
    for (const Recipient &r : m.recipients()->recipients()) {
        if (!r.usable)
            continue;
        QList<QByteArray> binds;
        for (const QString &v : phoneHandleVariants(r.phone))
            binds.append(v.toUtf8());
        const QStringList ids = emails.value(r.id);
        for (const QString &id : ids)
            binds.append(id.toUtf8());
        for (const QString &id : ids)
            binds.append(id.toLower().toUtf8());
        work.handles.append(binds);
    }
    return work;
}

void runFloor(benchmark::State &state, const FloorWork &work)
{
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(work.run());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["queries"] = benchmark::Counter(double(work.handles.size()));
}

void BM_LoadRecipients_Floor(benchmark::State &state)
{
    runFloor(state, floorWork(int(state.range(0))));
}

// The floor's queries under read settings of the connection: 1 = memory-mapped reads, 2 = a 64 MiB page
// cache, 3 = both. They show what the reader's own settings can win.
void BM_ThreadQueries_Settings(benchmark::State &state)
{
    static const char *const settings[] = { "", "PRAGMA mmap_size=1073741824", "PRAGMA cache_size=-65536",
        "PRAGMA mmap_size=1073741824; PRAGMA cache_size=-65536" };
    runFloor(state, floorWork(int(state.range(0)), settings[state.range(1)]));
}

// Not what the reader runs: the same question asked per conversation, so that SQLite walks each chat's
// (chat_id, message_date) index backwards to its newest message without an error instead of reading every
// message of the chat and sorting them. It gives the same answer when chat_message_join.message_date equals
// message.date, as Messages writes them; "mismatches" counts the people for whom it does not on this data.
void BM_ThreadQueries_PerChat(benchmark::State &state)
{
    FloorWork work = floorWork(int(state.range(0)), "PRAGMA mmap_size=1073741824", true);
    QList<QByteArray> proposed, spec;
    work.answers = &proposed;
    work.run();
    FloorWork plain = work;
    plain.perChat = false;
    plain.answers = &spec;
    plain.run();
    qint64 mismatches = 0;
    for (qsizetype i = 0; i < proposed.size(); ++i)
        mismatches += proposed[i] != spec.value(i);
    work.answers = nullptr;
    runFloor(state, work);
    state.counters["mismatches"] = benchmark::Counter(double(mismatches));
}

} // namespace

BENCHMARK(BM_LoadRecipients_Cold)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_LoadRecipients_Warm)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_LoadRecipients_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_ThreadQueries_Settings)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->ArgsProduct({ { 5000 }, { 1, 2, 3 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_ThreadQueries_PerChat)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
