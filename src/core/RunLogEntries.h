#pragma once

#include "LogEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <limits>
#include <vector>

namespace RunLogScan {
class TimeReader;
}

// A run log's entries as read, lean: the texts of all of them in one buffer of UTF-8 and, for each entry,
// where its fields lie and its fresh identifier; a field becomes a QString (and the time a QDateTime) only
// when asked for.
// Reading ten thousand lines this way costs little more than reading the file; `toList()` gives the
// records the engine and the screens keep.
class RunLogEntries
{
public:
    enum Column { Time, Batch, Name, Phone, Service, Line, Status, Detail };

    // The rows of a log's text (valid UTF-8): the first row taken for the header and skipped, rows of fewer
    // than eight fields skipped, further fields ignored. A time that does not read is `readingTime`.
    static RunLogEntries parse(QByteArray utf8, const QDateTime &readingTime);

    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    QUuid id(qsizetype i) const { return m_ids[size_t(i)]; }
    QDateTime time(qsizetype i) const;
    QByteArrayView bytes(qsizetype i, Column c) const
    {
        const Span s = m_rows[size_t(i)].fields[c];
        return QByteArrayView(m_bytes.constData() + s.at, s.size);
    }
    QString text(qsizetype i, Column c) const { return QString::fromUtf8(bytes(i, c)); }
    bool countsAsSent(qsizetype i) const { return bytes(i, Status).startsWith("sent"); }
    LogEntry entry(qsizetype i) const;
    // Every entry as a record, the texts that repeat from line to line (run name, service, line, status,
    // detail) shared.
    QList<LogEntry> toList() const;

private:
    QDateTime timeWith(RunLogScan::TimeReader &reader, qsizetype i) const;

    struct Span
    {
        quint32 at = 0;
        quint32 size = 0;
    };
    struct Row
    {
        Span fields[8];
    };

    QByteArray m_bytes;
    std::vector<Row> m_rows;
    std::vector<QUuid> m_ids;
    QDateTime m_readingTime;
};
