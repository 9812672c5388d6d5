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

// A run log's entries as read, lean: the texts of all of them in one buffer of UTF-8 and, for each entry,
// where its fields lie, its time and its fresh identifier; a field becomes a QString only when asked for.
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
    QUuid id(qsizetype i) const { return m_rows[size_t(i)].id; }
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
    struct Span
    {
        quint32 at = 0;
        quint32 size = 0;
    };
    struct Row
    {
        QUuid id;
        qint64 msecs = 0; // since the epoch; kUnreadTime for a time that does not read
        Span fields[8];
    };
    static constexpr qint64 kUnreadTime = std::numeric_limits<qint64>::min();

    QByteArray m_bytes;
    std::vector<Row> m_rows;
    QDateTime m_readingTime;
};
