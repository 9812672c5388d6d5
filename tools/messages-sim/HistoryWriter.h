#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct sqlite3;

// Writes a Messages history database the way Messages does: the real tables, column types and indexes,
// WAL mode, short transactions, so a reader can read while it writes.
class HistoryWriter
{
public:
    struct Message
    {
        QString handle; // the other party: number or e-mail address
        QString service = QStringLiteral("iMessage");
        QString text;
        QString line; // destination_caller_id: the user's own line, written as given ("tel:+1…" too)
        bool fromMe = true;
        qint64 date = 0; // nanoseconds since 2001-01-01 UTC
        bool sent = false;
        bool delivered = false;
        qint64 error = 0;
        bool noLine = false; // destination_caller_id NULL, whatever `line` says
        bool noText = false; // text NULL, as attachments and reactions have it
        // Recorded with handle_id 0, as the user's texts typed on another device reach the history: only the
        // chat tells whom they went to.
        bool withoutHandle = false;
        // A group chat (style 43) with these members instead of the one-to-one chat with `handle`; `handle`
        // is the member who wrote a message not from the user. The user's own group messages have no handle.
        QString groupName {};
        QStringList groupMembers {};
    };

    // Opens (creating file and schema when absent) the database at path. Throws std::runtime_error.
    explicit HistoryWriter(const QString &path);
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter &) = delete;
    HistoryWriter &operator=(const HistoryWriter &) = delete;

    // Inserts a message in the one-to-one chat with its handle, or in its group chat (handles and chat
    // created as needed).
    qint64 insertMessage(const Message &m);
    // The guid of a message row, empty when there is no such row: a row id alone may name another message
    // in a history made afresh.
    QString guidOf(qint64 rowid);
    // Brings a message to its outcome; line and service change only when given.
    void settle(qint64 rowid, bool sent, bool delivered, qint64 error, std::optional<QString> line = std::nullopt,
        std::optional<QString> service = std::nullopt);
    void exec(const QString &sql);

private:
    sqlite3 *m_db = nullptr;
};
