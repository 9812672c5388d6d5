#pragma once

#include "EntryStatus.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <atomic>

// An identity of an entry in memory only (the activity list's rows, the engine's pending sends): never
// stored, and every entry made in the process has its own.
using EntryId = quint64;

inline EntryId freshEntryId()
{
    static std::atomic<EntryId> next { 1 };
    return next.fetch_add(1, std::memory_order_relaxed);
}

// One line of the activity log and one row of a run log.
struct LogEntry
{
    Q_GADGET
    Q_PROPERTY(quint64 id MEMBER id)
    Q_PROPERTY(QDateTime time MEMBER time)
    Q_PROPERTY(QString runName MEMBER runName)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString service MEMBER service)
    Q_PROPERTY(QString line MEMBER line)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString detail MEMBER detail)

public:
    EntryId id = freshEntryId();
    QDateTime time;
    QString runName;
    QString name;
    QString phone;
    QString service;
    QString line;
    // The stored text: one of EntryStatus's, or whatever else a hand-edited log holds, kept as it is.
    QString status;
    QString detail;
    // The history's highest message ROWID just before the text was handed over; -1 when unknown (a log
    // written without marks, or a history that did not read). The send's record lies above it.
    qint64 mark = -1;

    bool countsAsSent() const { return statusCountsAsSent(status); }
    bool is(EntryStatus s) const { return status == statusText(s); }
    // Handed over with no verdict on it: to Messages, whose history has no record yet, or to a phone that has
    // not reported it. Such a text counts as sent, and is not confirmed.
    bool unconfirmed() const { return is(EntryStatus::SentUnverified) || is(EntryStatus::HandedToPhone); }
    void setStatus(EntryStatus s) { status = statusText(s); }
    bool operator==(const LogEntry &) const = default;
};
