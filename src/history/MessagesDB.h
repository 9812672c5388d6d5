#pragma once

#include "Bind.h"
#include "DBError.h"
#include "LineUse.h"
#include "NumberInfo.h"
#include "SentRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <ThreadInfo.h>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;
class Clock;
class Worker;

// Read-only reader of the Messages history. Short-lived: open one for a group of questions and let it go.
class MessagesDB
{
public:
    using Value = std::variant<std::monostate, QString, qint64>;
    using Row = QList<Value>;

    // Opens the history at location() and proves it can be read. Throws DBError.
    MessagesDB();
    // Opens the given file; for tests and tools.
    explicit MessagesDB(const QString &path);
    ~MessagesDB();
    MessagesDB(const MessagesDB &) = delete;
    MessagesDB &operator=(const MessagesDB &) = delete;

    QList<Row> query(const QString &sql, const QList<Bind> &binds = {});
    // A text column's bytes as a string (see the definition for what is kept).
    static QString columnText(QByteArrayView utf8);
    // The service of the newest error-free message in the one-to-one chats with the person, and the line of
    // the newest error-free one that names a line. Lines are folded (HistoryLine).
    std::optional<ThreadInfo> thread(const QString &phone, const QStringList &ids);
    // The same, asked by the person's handles made beforehand (as handles() makes them, each bound whole): a
    // list read again keeps them with its people.
    std::optional<ThreadInfo> thread(const QList<QByteArray> &handles);
    // What the history may file a person's conversations under, as UTF-8: the number's forms
    // (phoneHandleVariants), then the e-mail addresses as given and in lower case.
    static QList<QByteArray> handles(const QString &phone, const QStringList &ids);
    // The newest message the user sent to the number at or after `since`, also one typed on another device
    // (recorded without a handle, found through the person's one-to-one chat).
    // Given a send's mark (the highest message ROWID just before it was handed over, `above` >= 0), the
    // first such message after the mark and at most `upTo` (the next hand-over's mark, when >= 0) instead,
    // and `since` is not used: ROWIDs only grow, whatever the clocks say.
    std::optional<SentRecord> sentRecord(const QString &phone, qint64 since, qint64 above = -1, qint64 upTo = -1);
    // The highest message ROWID (0 for an empty history): a send's mark.
    qint64 highestMessage();
    // Candidate sending numbers of the last 90 days, most used first, at most six, each normalised so that a
    // line the history writes in two ways is one candidate. `now` is the current time.
    QList<NumberInfo> numbers(const QDateTime &now);
    // Every phone line of the history with its use, in one pass over the messages; numbers() ranks these.
    QList<LineUse> lineUse();
    // The lines' use among the messages above ROWID `above` (all of them without it), with how many rows
    // were read and the highest ROWID among them.
    struct Counted
    {
        QList<LineUse> uses;
        qint64 rows = 0;
        qint64 highest = 0;
    };
    Counted lineUseAbove(std::optional<qint64> above);
    // How many messages the history holds.
    qint64 messageCount();
    // A message's ROWID and date: enough to tell whether a ROWID still names the message it named.
    struct RowMark
    {
        qint64 rowid = 0;
        std::optional<qint64> date;
        bool operator==(const RowMark &) const = default;
    };
    std::optional<RowMark> lowestMessage();
    std::optional<RowMark> messageAt(qint64 rowid);

    // While a Snapshot lives, the reader's questions read one state of the history, and the read lock is
    // taken once for all of them instead of once per statement (a third of a list load's lookups). For a
    // group of questions asked at once; a null reader makes it do nothing.
    class Snapshot
    {
    public:
        explicit Snapshot(MessagesDB *reader);
        ~Snapshot();
        Snapshot(const Snapshot &) = delete;
        Snapshot &operator=(const Snapshot &) = delete;

    private:
        MessagesDB *m_reader = nullptr;
    };

    // Polls a fresh reader every 2 s on `clock` until Messages has settled the send or `timeout` seconds pass.
    // The polls run on `worker`'s threads; the caller's thread only waits.
    static QCoro::Task<std::optional<SentRecord>> waitForRecord(
        Worker &worker, Clock &clock, QString phone, qint64 since, double timeout, qint64 above = -1);

    // The history's location: decided once by the application's wiring (the home folder's
    // Library/Messages/chat.db by default).
    static QString location();
    static void setLocation(const QString &path);

private:
    // One poll of waitForRecord, with a reader of its own.
    static std::optional<SentRecord> pollRecord(const QString &phone, qint64 since, qint64 above);
    std::optional<SentRecord> markedRecord(const QString &phone, qint64 above, qint64 upTo);
    static std::optional<SentRecord> recordOf(const QList<Row> &rows);
    struct Newest;
    // Throws DBError (Form) when a table or column the questions below need is missing.
    void checkForm();
    void finalizeStatements();
    sqlite3_stmt *statement(const QString &sql);
    // Steps the statement, handing each row to `row` until it returns false; the statement is then reset
    // for its next use. Throws DBError as query() does.
    void step(const QString &sql, const QList<Bind> &binds, const std::function<bool(sqlite3_stmt *)> &row);
    std::optional<ThreadInfo> threadFromWholeChats(const QList<QByteArray> &handles);

    // The conversation lookup's two questions, each prepared once per number of handles and found by that
    // number: a list load asks them once per person, and spelling out their text and hashing it for every
    // person, with a copy of every handle bound, was most of what the reader did besides reading.
    enum class Lookup { NewestOfChats, ChatsOf };
    static qsizetype lookupKey(Lookup question, qsizetype handles);
    sqlite3_stmt *lookupStatement(Lookup question, qsizetype handles);
    // Steps the lookup with the handles bound as they are (UTF-8, alive until it returns), handing each row
    // to `row` until it returns false. Throws DBError as query() does.
    template<typename RowFunction> void stepLookup(Lookup question, const QList<QByteArray> &handles, RowFunction row);
    // The text of a column, made once for every value the history repeats (the services, the user's few
    // lines) instead of once for every person; a line without its prefix (HistoryLine::folded).
    enum class Skip { Nothing, LinePrefix };
    QString repeatedText(sqlite3_stmt *stmt, int column, Skip skip = Skip::Nothing);

    sqlite3 *db = nullptr;
    // Statements stay prepared for the reader's lifetime: a list load asks the same question, with other
    // numbers, once per person.
    QHash<QString, sqlite3_stmt *> m_statements;
    QHash<qsizetype, sqlite3_stmt *> m_lookups; // by lookupKey()
    QList<std::pair<QByteArray, QString>> m_texts;
};

// The user's lines with each number in its normalised form, lines that are one number merged into the
// first of them with their counts added, most used first.
QList<NumberInfo> mergedLines(const QList<NumberInfo> &lines);
