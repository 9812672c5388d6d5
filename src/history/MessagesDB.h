#pragma once

#include "Bind.h"
#include "DBError.h"
#include "NumberInfo.h"
#include "SentRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <ThreadInfo.h>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;
class Clock;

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
    std::optional<ThreadInfo> thread(const QString &phone, const QStringList &ids);
    std::optional<SentRecord> sentRecord(const QString &phone, qint64 since);
    // Candidate sending numbers of the last 90 days, most used first, at most six, each normalised so that a
    // line the history writes in two ways is one candidate. `now` is the current time.
    QList<NumberInfo> numbers(const QDateTime &now);

    // Polls a fresh reader every 2 s on `clock` until Messages has settled the send or `timeout` seconds pass.
    // The polls run on worker threads; the caller's thread only waits.
    static QCoro::Task<std::optional<SentRecord>> waitForRecord(Clock &clock, QString phone, qint64 since,
                                                                double timeout);

    // The history's location: decided once by the application's wiring (the home folder's
    // Library/Messages/chat.db by default).
    static QString location();
    static void setLocation(const QString &path);

private:
    // One poll of waitForRecord, with a reader of its own.
    static std::optional<SentRecord> pollRecord(const QString &phone, qint64 since);
    void finalizeStatements();

    sqlite3 *db = nullptr;
    // Statements stay prepared for the reader's lifetime: a list load asks the same question, with other
    // numbers, once per person.
    QHash<QString, sqlite3_stmt *> m_statements;
};

// The user's lines with each number in its normalised form, lines that are one number merged into the
// first of them with their counts added, most used first.
QList<NumberInfo> mergedLines(const QList<NumberInfo> &lines);
