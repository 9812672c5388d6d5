#pragma once

#include "LogEntry.h"
#include "SentNumbers.h"

#include <FreshUuidSeries.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <iterator>
#include <memory>
#include <vector>

namespace RunLogScan {
class TimeReader;
}

// A run log's entries, as the engine and the screens keep them. The lines read from the file stay as their
// UTF-8 text in one buffer with, for each, where its fields lie and its fresh identifier: a field becomes a
// QString (and the time a QDateTime) only when an entry is asked for. Entries the engine adds or settles
// later are kept as records beside it. Copies share the lines read, so the screens' copy of a long log costs
// next to nothing.
//
// Reading ten thousand lines this way costs little more than reading the file; a screen asks for the few
// entries it shows.
class RunLogEntries
{
public:
    enum Column { Time, Batch, Name, Phone, Service, Line, Status, Detail };

    RunLogEntries() = default;
    explicit RunLogEntries(const QList<LogEntry> &records);

    // The rows of a log's text (valid UTF-8): the first row taken for the header and skipped, rows of fewer
    // than eight fields skipped, further fields ignored. A time that does not read is `readingTime`.
    static RunLogEntries parse(QByteArray utf8, const QDateTime &readingTime);

    qsizetype size() const { return readCount() + m_added.size(); }
    bool isEmpty() const { return size() == 0; }
    LogEntry at(qsizetype i) const;
    LogEntry operator[](qsizetype i) const { return at(i); }
    LogEntry first() const { return at(0); }
    LogEntry last() const { return at(size() - 1); }
    QUuid id(qsizetype i) const;
    QDateTime time(qsizetype i) const;
    // One field's text, without making the rest of the entry.
    QString text(qsizetype i, Column c) const;
    bool countsAsSent(qsizetype i) const;
    bool hasStatus(qsizetype i, QLatin1String status) const;
    // The entry with this identifier, or -1.
    qsizetype indexOf(const QUuid &id) const;
    // Whether entry i of this and of `other` is one line both share as read (and neither replaced), told
    // without making either.
    bool sameLine(qsizetype i, const RunLogEntries &other) const;
    // Whether entry i of this and entry j of `other` are the same in every field, decided without making
    // either when both are the same line read.
    bool sameEntry(qsizetype i, const RunLogEntries &other, qsizetype j) const;

    void append(const LogEntry &entry);
    void replace(qsizetype i, const LogEntry &entry);

    // The numbers of the entries that count as sent.
    SentNumbers sentNumbers() const;
    // Every entry as a record, the texts that repeat from line to line (run name, service, line, status,
    // detail) shared.
    QList<LogEntry> toList() const;

    // Entries made as they are reached, for reading through the log in a loop.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LogEntry;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = LogEntry;

        const_iterator() = default;
        const_iterator(const RunLogEntries *log, qsizetype i)
            : m_log(log)
            , m_i(i)
        { }
        LogEntry operator*() const { return m_log->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator before = *this;
            ++m_i;
            return before;
        }
        bool operator==(const const_iterator &o) const { return m_i == o.m_i; }

    private:
        const RunLogEntries *m_log = nullptr;
        qsizetype m_i = 0;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }

private:
    struct Span
    {
        quint32 at = 0;
        quint32 size = 0;
    };
    struct Row
    {
        Span fields[8];
    };
    // The lines as read; never changed once made, so copies share it.
    struct Read
    {
        QByteArray bytes;
        // The fields the scanner had to put together (quotes, dropped carriage returns), each after the
        // last; a span into them starts at the size of `bytes` and on.
        QByteArray assembled;
        std::vector<Row> rows;
        FreshUuidSeries ids;
        QDateTime readingTime;
    };

    qsizetype readCount() const { return m_read ? qsizetype(m_read->rows.size()) : 0; }
    // A line as read and not replaced since.
    bool isRead(qsizetype i) const { return i < readCount() && !m_replaced.contains(i); }
    const LogEntry &record(qsizetype i) const;
    QByteArrayView bytes(qsizetype i, Column c) const
    {
        const Span s = m_read->rows[size_t(i)].fields[c];
        if (s.size == 0)
            return QByteArrayView(m_read->bytes.constData(), 0);
        const quint32 textSize = quint32(m_read->bytes.size());
        if (s.at >= textSize)
            return QByteArrayView(m_read->assembled.constData() + (s.at - textSize), s.size);
        return QByteArrayView(m_read->bytes.constData() + s.at, s.size);
    }
    QDateTime timeWith(RunLogScan::TimeReader &reader, qsizetype i) const;

    std::shared_ptr<const Read> m_read;
    // Lines read that were settled since, by their place.
    QHash<qsizetype, LogEntry> m_replaced;
    // Entries after the lines read.
    QList<LogEntry> m_added;
};
