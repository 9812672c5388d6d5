#pragma once

#include "Scenario.h"

#include <QString>
#include <optional>

struct sqlite3;
class HistoryWriter;

// Settlements the substitute owes the history, kept in a file of their own beside it (SimHome::settlements)
// so that they outlive the process that accepted the script and any settler can apply them, while the
// history holds only what Messages writes. Each names its message by row and guid: a history made afresh
// reuses row numbers, and a settlement left over from the old one is dropped instead of landing on a
// stranger's message.
class SettlementQueue
{
public:
    // Opens, creating when absent, the bookkeeping file. Throws std::runtime_error when it cannot.
    explicit SettlementQueue(const QString &path);
    ~SettlementQueue();
    SettlementQueue(const SettlementQueue &) = delete;
    SettlementQueue &operator=(const SettlementQueue &) = delete;

    // `dueMs` is wall time in milliseconds since the Unix epoch.
    void enqueue(qint64 rowid, const QString &guid, qint64 dueMs, const Scenario::Settlement &settlement);
    // A reply of the recipient `handle` on `service`, to be recorded at dueMs (wall time, ms since the epoch)
    // in their one-to-one chat, with the user's `line`.
    void enqueueReply(const QString &handle, const QString &service, const QString &line, qint64 dueMs,
        const std::optional<QString> &text);
    // Applies, each in its own short transaction, every settlement and reply due at or before nowMs. Returns
    // how many.
    int applyDue(HistoryWriter &writer, qint64 nowMs);
    std::optional<qint64> nextDue() const;
    int size() const;

private:
    int applyDueSettlements(HistoryWriter &writer, qint64 nowMs);

    sqlite3 *m_db = nullptr;
};
