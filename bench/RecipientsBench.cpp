// Building the chosen list's recipients: the whole address book ("All Contacts") against the 1M-message
// history, cold (first load after start: the address book is parsed) and warm (a reload with unchanged
// files), next to the floors: the least work that gives the same answers (the address book's share, and the
// conversation lookups asked per conversation in a bare loop), the plain SQL the floor used to be, and a
// plain Python peer asking the same questions.

#include <qcoro/qcorotask.h>
#include "BenchEnv.h"
#include "BenchModel.h"
#include "PeakMemory.h"

#include <AppFolder.h>
#include <ContactsService.h>
#include <MessagesDB.h>
#include <Phone.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QVarLengthArray>
#include <VCardBook.h>
#include <VCardParser.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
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

struct Person
{
    QString phone;
    QStringList emails;
};

// The people the load looks up, each as the texts the conversation lookup binds: the number's forms, the
// e-mail addresses as given and in lower case. With `asked`, each person's number and addresses.
QList<QList<QByteArray>> lookups(int people, QList<Person> *asked = nullptr)
{
    BenchModel bench(BenchEnv::data(), people);
    AppModel &m = bench.model();
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QHash<QString, QStringList> emails;
    for (const StoreContact &c : m.contacts().allContacts())
        emails.insert(c.identifier, c.emailAddresses);
    QList<QList<QByteArray>> out;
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
        out.append(binds);
        if (asked)
            asked->append({ r.phone, ids });
    }
    return out;
}

QByteArray placeholders(qsizetype n)
{
    QByteArray in;
    for (qsizetype i = 0; i < n; ++i)
        in += i ? ",?" : "?";
    return in;
}

sqlite3 *openHistory(const QByteArray &pragmas = {})
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(BenchEnv::data().historyFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (!pragmas.isEmpty())
        sqlite3_exec(db, pragmas.constData(), nullptr, nullptr, nullptr);
    return db;
}

QByteArray columnText(sqlite3_stmt *s, int c)
{
    if (sqlite3_column_type(s, c) != SQLITE_TEXT)
        return {};
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
}

QByteArray folded(const QByteArray &line)
{
    for (const char *prefix : { "tel:", "p:", "e:" }) {
        if (line.size() >= qsizetype(std::strlen(prefix))
            && qstrnicmp(line.constData(), prefix, uint(std::strlen(prefix))) == 0)
            return line.mid(qsizetype(std::strlen(prefix)));
    }
    return line;
}

// Whether the column holds a line once its "tel:", "P:" or "E:" is taken off, read in place.
bool namesLine(sqlite3_stmt *s, int c)
{
    if (sqlite3_column_type(s, c) != SQLITE_TEXT)
        return false;
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(s, c));
    const int n = sqlite3_column_bytes(s, c);
    for (const char *prefix : { "tel:", "p:", "e:" }) {
        const int k = int(std::strlen(prefix));
        if (n >= k && qstrnicmp(text, prefix, uint(k)) == 0)
            return n > k;
    }
    return n > 0;
}

// The plain conversation lookup, as the reader first ran it: every error-free message of the person's
// one-to-one chats, sorted by date. With `answers`, each person's service and line (folded, and the newest
// named line where the newest message names none) for comparing.
qint64 plainLookups(sqlite3 *db, const QList<QList<QByteArray>> &people, QList<QByteArray> *answers = nullptr)
{
    qint64 seen = 0;
    std::map<qsizetype, std::pair<sqlite3_stmt *, sqlite3_stmt *>> statements;
    for (const QList<QByteArray> &binds : people) {
        auto &[newest, named] = statements[binds.size()];
        if (!newest) {
            const QByteArray joins = "SELECT m.service, m.destination_caller_id FROM chat_handle_join ch\n"
                                     "JOIN handle h ON h.ROWID = ch.handle_id\n"
                                     "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                                     "JOIN chat_message_join j ON j.chat_id = c.ROWID\n"
                                     "JOIN message m ON m.ROWID = j.message_id\n"
                                     "WHERE h.id IN ("
                + placeholders(binds.size()) + ") AND m.error = 0";
            sqlite3_prepare_v2(db, joins + "\nORDER BY m.date DESC LIMIT 1", -1, &newest, nullptr);
            sqlite3_prepare_v2(db,
                joins
                    + " AND typeof(m.destination_caller_id) = 'text' AND m.destination_caller_id <> ''"
                      " AND lower(m.destination_caller_id) NOT IN ('tel:', 'p:', 'e:')\nORDER BY m.date DESC LIMIT 1",
                -1, &named, nullptr);
        }
        for (qsizetype i = 0; i < binds.size(); ++i)
            sqlite3_bind_text(newest, int(i + 1), binds[i].constData(), int(binds[i].size()), SQLITE_STATIC);
        QByteArray answer;
        if (sqlite3_step(newest) == SQLITE_ROW) {
            seen += sqlite3_column_bytes(newest, 0) + sqlite3_column_bytes(newest, 1);
            QByteArray line = folded(columnText(newest, 1));
            if (answers && line.isEmpty()) {
                for (qsizetype i = 0; i < binds.size(); ++i)
                    sqlite3_bind_text(named, int(i + 1), binds[i].constData(), int(binds[i].size()), SQLITE_STATIC);
                if (sqlite3_step(named) == SQLITE_ROW)
                    line = folded(columnText(named, 1));
                sqlite3_reset(named);
            }
            answer = columnText(newest, 0) + '|' + line;
        }
        sqlite3_reset(newest);
        if (answers)
            answers->append(answer);
    }
    for (auto &[n, pair] : statements) {
        sqlite3_finalize(pair.first);
        sqlite3_finalize(pair.second);
    }
    return seen;
}

// The least work that gives the list's conversation answers: per person, their one-to-one chats, and in
// each chat its newest error-free messages read backwards from the chat's (chat_id, message_date) index until
// the newest and the newest that names a line are known; prepared once, stepped in a bare loop, the texts
// read as bytes. It checks, as the reader does, that message_date is the row's date (it is, on this
// history: `fallbacks` counts the people for whom it is not).
struct PerConversation
{
    sqlite3 *db = nullptr;
    std::map<qsizetype, sqlite3_stmt *> chatsOf;
    sqlite3_stmt *walk = nullptr;
    qint64 fallbacks = 0;

    std::map<qsizetype, sqlite3_stmt *> newestOf;
    bool oneTransaction = true;

    explicit PerConversation(sqlite3 *d)
        : db(d)
    {
        sqlite3_prepare_v2(db,
            "SELECT j.message_date, m.date, m.service, m.destination_caller_id\n"
            "FROM chat_message_join j JOIN message m ON m.ROWID = j.message_id\n"
            "WHERE j.chat_id = ? AND m.error = 0\n"
            "ORDER BY j.message_date DESC, j.message_id DESC",
            -1, &walk, nullptr);
    }
    ~PerConversation()
    {
        for (auto &[n, stmt] : newestOf)
            sqlite3_finalize(stmt);
        for (auto &[n, stmt] : chatsOf)
            sqlite3_finalize(stmt);
        sqlite3_finalize(walk);
    }

    qint64 run(const QList<QList<QByteArray>> &people, QList<QByteArray> *answers = nullptr)
    {
        // One read transaction for the whole list: no lock taken and let go per statement.
        if (oneTransaction)
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        qint64 seen = 0;
        QVarLengthArray<qint64, 8> chats;
        for (const QList<QByteArray> &binds : people) {
            // Nearly every person in one statement: the messages of each chat's newest error-free date.
            sqlite3_stmt *&newest = newestOf[binds.size()];
            if (!newest)
                sqlite3_prepare_v2(db,
                    "SELECT ch.chat_id, j.message_date, m.date, m.service, m.destination_caller_id\n"
                    "FROM handle h\n"
                    "JOIN chat_handle_join ch ON ch.handle_id = h.ROWID\n"
                    "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                    "JOIN chat_message_join j ON j.chat_id = c.ROWID AND j.message_date = (\n"
                    "  SELECT n.message_date FROM chat_message_join n JOIN message e ON e.ROWID = n.message_id\n"
                    "  WHERE n.chat_id = c.ROWID AND e.error = 0 ORDER BY n.message_date DESC LIMIT 1)\n"
                    "JOIN message m ON m.ROWID = j.message_id AND m.error = 0\n"
                    "WHERE h.id IN ("
                        + placeholders(binds.size()) + ")\nORDER BY h.id, h.service, ch.ROWID, j.message_id",
                    -1, &newest, nullptr);
            for (qsizetype i = 0; i < binds.size(); ++i)
                sqlite3_bind_text(newest, int(i + 1), binds[i].constData(), int(binds[i].size()), SQLITE_STATIC);
            chats.clear();
            bool quick = true, any = false;
            qint64 best = 0, lastChat = -1;
            QByteArray quickAnswer;
            bool bestNamed = false;
            while (sqlite3_step(newest) == SQLITE_ROW) {
                if (sqlite3_column_int64(newest, 1) != sqlite3_column_int64(newest, 2)) {
                    quick = false;
                    break;
                }
                const qint64 chat = sqlite3_column_int64(newest, 0);
                if (chat == lastChat || std::count(chats.cbegin(), chats.cend(), chat))
                    continue;
                lastChat = chat;
                chats.append(chat);
                const qint64 date = sqlite3_column_int64(newest, 2);
                if (!any || date > best) {
                    any = true;
                    best = date;
                    bestNamed = namesLine(newest, 4);
                    seen += sqlite3_column_bytes(newest, 3);
                    if (answers)
                        quickAnswer = columnText(newest, 3) + '|' + folded(columnText(newest, 4));
                }
            }
            sqlite3_reset(newest);
            if (quick && (!any || bestNamed)) {
                if (answers)
                    answers->append(quickAnswer);
                continue;
            }
            // The rest: the chats walked further for the newest message that names a line.
            sqlite3_stmt *&list = chatsOf[binds.size()];
            if (!list)
                sqlite3_prepare_v2(db,
                    "SELECT ch.chat_id FROM handle h\n"
                    "JOIN chat_handle_join ch ON ch.handle_id = h.ROWID\n"
                    "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                    "WHERE h.id IN ("
                        + placeholders(binds.size()) + ")\nORDER BY h.id, h.service, ch.ROWID",
                    -1, &list, nullptr);
            for (qsizetype i = 0; i < binds.size(); ++i)
                sqlite3_bind_text(list, int(i + 1), binds[i].constData(), int(binds[i].size()), SQLITE_STATIC);
            chats.clear();
            while (sqlite3_step(list) == SQLITE_ROW) {
                const qint64 chat = sqlite3_column_int64(list, 0);
                if (!std::count(chats.cbegin(), chats.cend(), chat))
                    chats.append(chat);
            }
            sqlite3_reset(list);
            bool found = false, named = false, trusted = true;
            qint64 newestDate = 0, namedDate = 0;
            const unsigned char *service = nullptr;
            QByteArray answerService, answerLine;
            for (const qint64 chat : chats) {
                sqlite3_bind_int64(walk, 1, chat);
                bool chatFound = false, chatNamed = false;
                qint64 chatDate = 0, chatNamedDate = 0;
                while (sqlite3_step(walk) == SQLITE_ROW) {
                    const qint64 md = sqlite3_column_int64(walk, 0), date = sqlite3_column_int64(walk, 1);
                    if (md != date || sqlite3_column_type(walk, 1) != SQLITE_INTEGER) {
                        trusted = false;
                        break;
                    }
                    if (chatNamed && date != chatNamedDate)
                        break;
                    if (!chatFound || date == chatDate) {
                        chatFound = true;
                        chatDate = date;
                        service = sqlite3_column_text(walk, 2);
                        if (!found || date > newestDate) {
                            seen += service ? 1 : 0;
                            if (answers)
                                answerService = columnText(walk, 2);
                        }
                    }
                    const bool hasLine = namesLine(walk, 3);
                    const QByteArray line = answers && hasLine ? folded(columnText(walk, 3)) : QByteArray();
                    if (hasLine) {
                        chatNamed = true;
                        chatNamedDate = date;
                        if (answers && (!named || date > namedDate))
                            answerLine = line;
                    }
                }
                sqlite3_reset(walk);
                if (!trusted)
                    break;
                if (chatFound && (!found || chatDate > newestDate)) {
                    found = true;
                    newestDate = chatDate;
                }
                if (chatNamed && (!named || chatNamedDate > namedDate)) {
                    named = true;
                    namedDate = chatNamedDate;
                }
            }
            fallbacks += !trusted;
            if (answers)
                answers->append(found ? answerService + '|' + answerLine : QByteArray());
        }
        if (oneTransaction)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        return seen;
    }
};

// The address book's share of the least work: for a reload, noticing that its files are unchanged (their
// names, sizes and times); for a first load, one parse of them.
qint64 addressBook(int people, bool parse)
{
    const QDir dir(BenchData::contactsFolder(BenchEnv::data().home(people)));
    qint64 seen = 0;
    if (!parse) {
        for (const QFileInfo &f : dir.entryInfoList({ QStringLiteral("*.vcf") }, QDir::Files, QDir::Name))
            seen += f.size() + f.lastModified().toMSecsSinceEpoch();
        return seen;
    }
    VCardBook book;
    for (const QString &name : dir.entryList({ QStringLiteral("*.vcf") }, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            book.addFile(name, VCardParser::parse(f));
    }
    book.resolve();
    return book.contacts().size();
}

void timeIt(benchmark::State &state, const std::function<qint64()> &work, qsizetype queries)
{
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(work());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["queries"] = benchmark::Counter(double(queries));
}

// One pass of the floor's work: the address book's share, then the lookups in one connection of their own.
qint64 floorOnce(int people, const QList<QList<QByteArray>> &who, bool cold, bool ownTransactions, qint64 *fallbacks)
{
    qint64 seen = addressBook(people, cold);
    sqlite3 *db = openHistory();
    {
        PerConversation lookup(db);
        lookup.oneTransaction = !ownTransactions;
        seen += lookup.run(who);
        *fallbacks = lookup.fallbacks;
    }
    sqlite3_close(db);
    return seen;
}

// Floors: range(1) is 0 for a reload (files unchanged), 1 for a first load (the address book parsed), 2 for
// a reload with every statement in a read transaction of its own, as a reader that answers each question
// afresh has it.
void BM_LoadRecipients_Floor(benchmark::State &state)
{
    const int people = int(state.range(0));
    const bool cold = state.range(1) == 1;
    const bool ownTransactions = state.range(1) == 2;
    const QList<QList<QByteArray>> who = lookups(people);
    qint64 fallbacks = 0;
    timeIt(state, [&] { return floorOnce(people, who, cold, ownTransactions, &fallbacks); }, who.size());
    state.counters["fallbacks"] = benchmark::Counter(double(fallbacks));
}

// The reload and its floor in turn, one of each per iteration, which goes first alternating: on a machine
// whose speed drifts from one minute to the next, both meet the same moments. Between them the work a
// reload leaves running (the run log's re-check) is let finish, as a user's next reload would find it.
// The time is the reload's; "floor_ms" is the floor's mean, "ratio" the reload's total over the floor's.
void BM_LoadRecipients_Paired(benchmark::State &state)
{
    const int people = int(state.range(0));
    const QList<QList<QByteArray>> who = lookups(people);
    BenchModel bench(BenchEnv::data(), people);
    bench.pickPeople();
    AppModel &m = bench.model();
    const auto settle = [] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
    };
    double reloads = 0, floors = 0;
    qint64 fallbacks = 0, round = 0;
    PeakMemory memory;
    for (auto _ : state) {
        double reload = 0;
        for (int half = 0; half < 2; ++half) {
            settle();
            QElapsedTimer t;
            t.start();
            if ((half == 0) == (round % 2 == 0)) {
                QCoro::waitFor(m.recipients()->loadRecipientsTask());
                reload = double(t.nsecsElapsed()) / 1e9;
            } else {
                benchmark::DoNotOptimize(floorOnce(people, who, false, false, &fallbacks));
                floors += double(t.nsecsElapsed()) / 1e9;
            }
        }
        ++round;
        reloads += reload;
        state.SetIterationTime(reload);
    }
    BenchEnv::reportMemory(state, memory);
    reportList(state, m);
    state.counters["floor_ms"] = benchmark::Counter(round ? floors * 1e3 / double(round) : 0.0);
    state.counters["ratio"] = benchmark::Counter(floors > 0 ? reloads / floors : 0.0);
    state.counters["fallbacks"] = benchmark::Counter(double(fallbacks));
}

// The plain SQL, as the floor used to be: the same lookups, sorting whole conversations. Before the timing,
// the differential check on the whole history: the reader's answers against the plain query's, for every
// person ("mismatches"), and the floor's loop against it too ("floor_mismatches").
void BM_ThreadQueries_Plain(benchmark::State &state)
{
    const int people = int(state.range(0));
    QList<Person> asked;
    const QList<QList<QByteArray>> who = lookups(people, &asked);
    QList<QByteArray> plain, floor;
    {
        sqlite3 *db = openHistory();
        plainLookups(db, who, &plain);
        PerConversation(db).run(who, &floor);
        sqlite3_close(db);
    }
    qint64 mismatches = 0, floorMismatches = 0, threads = 0;
    {
        MessagesDB reader(BenchEnv::data().historyFile());
        for (qsizetype i = 0; i < who.size(); ++i) {
            const std::optional<ThreadInfo> t = reader.thread(asked[i].phone, asked[i].emails);
            const QByteArray answer = t ? (t->service + QLatin1Char('|') + t->line).toUtf8() : QByteArray();
            mismatches += answer != plain[i];
            floorMismatches += floor[i] != plain[i];
            threads += !plain[i].isEmpty();
        }
    }
    timeIt(
        state,
        [&] {
            sqlite3 *db = openHistory();
            const qint64 seen = plainLookups(db, who);
            sqlite3_close(db);
            return seen;
        },
        who.size());
    state.counters["mismatches"] = benchmark::Counter(double(mismatches));
    state.counters["floor_mismatches"] = benchmark::Counter(double(floorMismatches));
    state.counters["threads"] = benchmark::Counter(double(threads));
}

// The reader's part of a load alone: a fresh reader asking the conversation lookup for every usable person
// in one snapshot, as loadRecipients() does; the rest of the load is the people list itself. The people's
// handles are made beforehand, as the list's analysis makes them (and keeps them while the cards are
// unchanged).
void BM_ThreadQueries_Reader(benchmark::State &state)
{
    QList<Person> asked;
    const QList<QList<QByteArray>> who = lookups(int(state.range(0)), &asked);
    QList<QList<QByteArray>> handles;
    for (const Person &p : std::as_const(asked))
        handles.append(MessagesDB::handles(p.phone, p.emails));
    timeIt(
        state,
        [&] {
            MessagesDB reader(BenchEnv::data().historyFile());
            const MessagesDB::Snapshot snapshot(&reader);
            qint64 threads = 0;
            for (const QList<QByteArray> &h : std::as_const(handles))
                threads += reader.thread(h).has_value();
            return threads;
        },
        who.size());
}

// The peer: a plain Python script (bench/peer.py, the sqlite3 module) asking the same questions of the same
// history, timed by itself around its lookups (the interpreter's start and reading the people are left out).
void BM_LoadRecipients_Peer(benchmark::State &state)
{
    const int people = int(state.range(0));
    const QList<QList<QByteArray>> who = lookups(people);
    QTemporaryFile list;
    list.open();
    {
        QJsonArray all;
        for (const QList<QByteArray> &binds : who) {
            QJsonArray one;
            for (const QByteArray &b : binds)
                one.append(QString::fromUtf8(b));
            all.append(one);
        }
        list.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
        list.flush();
    }
    QList<QByteArray> plain;
    {
        sqlite3 *db = openHistory();
        plainLookups(db, who, &plain);
        sqlite3_close(db);
    }
    qint64 mismatches = 0;
    PeakMemory memory;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("python3"),
            { QStringLiteral(PARLANE_BENCH_PEER), QStringLiteral("threads"), BenchEnv::data().historyFile(),
                list.fileName() });
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("bench/peer.py failed");
            return;
        }
        const QJsonObject out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        state.SetIterationTime(out.value(QLatin1String("seconds")).toDouble());
        const QJsonArray answers = out.value(QLatin1String("answers")).toArray();
        mismatches = 0;
        for (qsizetype i = 0; i < plain.size(); ++i)
            mismatches += answers.at(i).toString().toUtf8() != plain[i];
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["mismatches"] = benchmark::Counter(double(mismatches));
    state.counters["queries"] = benchmark::Counter(double(who.size()));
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
    ->ArgsProduct({ { 2000, 5000 }, { 0, 1, 2 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_LoadRecipients_Paired)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4);
BENCHMARK(BM_ThreadQueries_Plain)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_ThreadQueries_Reader)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_LoadRecipients_Peer)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
