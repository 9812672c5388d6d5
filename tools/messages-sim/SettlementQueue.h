#pragma once

#include "Scenario.h"

#include <QString>
#include <optional>

struct sqlite3;
class HistoryWriter;

// Settlements the substitute owes the history, kept in a side table of the history file itself so that they
// outlive the process that accepted the script and any settler can apply them. Parlane never reads it.
class SettlementQueue
{
public:
    // Throws std::runtime_error when the file cannot be opened.
    explicit SettlementQueue(const QString &historyPath);
    ~SettlementQueue();
    SettlementQueue(const SettlementQueue &) = delete;
    SettlementQueue &operator=(const SettlementQueue &) = delete;

    // `dueMs` is wall time in milliseconds since the Unix epoch.
    void enqueue(qint64 rowid, qint64 dueMs, const Scenario::Settlement &settlement);
    // Applies, each in its own short transaction, every settlement due at or before nowMs. Returns how many.
    int applyDue(HistoryWriter &writer, qint64 nowMs);
    std::optional<qint64> nextDue() const;
    int size() const;

private:
    sqlite3 *m_db = nullptr;
};
