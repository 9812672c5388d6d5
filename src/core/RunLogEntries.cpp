#include "RunLogEntries.h"

#include "RunLog.h"
#include "RunLogBitmap.h"
#include "RunLogScan.h"

#include <QDate>
#include <bit>
#include <optional>

using RunLogScan::TimeReader;

namespace {

// A field that repeats from line to line is made into a text once and shared.
class RepeatedText
{
public:
    const QString &take(QByteArrayView bytes)
    {
        if (!m_valid || bytes != m_bytes) {
            m_bytes = bytes;
            m_text = QString::fromUtf8(bytes);
            m_valid = true;
        }
        return m_text;
    }

private:
    // A view into the entries' own buffer, which outlives this.
    QByteArrayView m_bytes;
    QString m_text;
    bool m_valid = false;
};

} // namespace

RunLogEntries::RunLogEntries(const QList<LogEntry> &records)
    : m_added(records)
{ }

RunLogEntries RunLogEntries::parse(QByteArray utf8, const QDateTime &readingTime)
{
    auto read = std::make_shared<Read>();
    read->readingTime = readingTime;
    // The spans are 32-bit: a log of 4 GB is not a run log.
    if (utf8.size() >= qsizetype(std::numeric_limits<quint32>::max() / 2))
        utf8.truncate(std::numeric_limits<quint32>::max() / 2);
    const char *const begin = utf8.constData();
    const quint32 textSize = quint32(utf8.size());
    std::vector<Row> &rows = read->rows;
    // About a hundred bytes a line.
    rows.reserve(size_t(utf8.size() / 96 + 1));
    // Fields the scanner had to put together (quotes, dropped carriage returns) go after the text.
    QByteArray assembled;

    // The full scanner's reading of the row from `at`, straight into the entry at the end, which a row too
    // short gives back; where the next row starts.
    Row *current = nullptr;
    const auto field = [&](int column, QByteArrayView f, bool copied) {
        if (column > 7)
            return;
        if (column == 0)
            current = &rows.emplace_back();
        if (!copied) {
            // An empty field may come without a pointer at all.
            current->fields[column] = Span { quint32(f.isEmpty() ? 0 : f.data() - begin), quint32(f.size()) };
        } else {
            current->fields[column] = Span { textSize + quint32(assembled.size()), quint32(f.size()) };
            assembled.append(f.data(), f.size());
        }
    };
    const auto rowEnd = [&](int columns) {
        if (columns < 8)
            rows.pop_back();
    };
    // The first fields of a row up to `count` from its commas, the last one ending at `lastEnd`.
    const auto takePlain = [&](const char *rowStart, const char *const *commas, int count, const char *lastEnd) {
        Row &row = rows.emplace_back();
        const char *from = rowStart;
        for (int c = 0; c < count; ++c) {
            const char *to = c + 1 < count ? commas[c] : lastEnd;
            row.fields[c] = Span { quint32(from - begin), quint32(to - from) };
            from = to + 1;
        }
        return &row;
    };

    // A row at a time from the window on its first bytes (see RunLogBitmap): a row whose first seven fields
    // hold no quote and no carriage return (every row Parlane writes) is read from its commas; any other row
    // by the full scanner, whose reading from the row's start every shortcut here must give.
    const char *const end = begin + utf8.size();
    const char *row = begin + RunLogScan::rowEndFrom(utf8, 0, 0); // past the header
    RunLogBitmap bits;
    while (row < end) {
        const RunLogScan::RowWindow window = bits.windowFor(row, end);
        const int first = window.firstSpecial();
        const std::optional<RunLogScan::RowWindow::Commas> found = window.commasBefore(first);
        if (!found) {
            // A plain row of fewer than eight fields is no entry.
            row = RunLogScan::RowWindow::endsAt(row, first)
                ? row + first + 1
                : begin + RunLogScan::scanRowFrom(utf8, row - begin, 0, field, rowEnd);
            continue;
        }
        const char *commas[8];
        for (int k = 0; k < 7; ++k)
            commas[k] = row + found->at[k];
        const char *detail = commas[6] + 1;
        // The detail's end: the eighth comma or the line feed, whichever comes first, past the window when the
        // row is long.
        const char *odd = bits.firstSpecialOfRow(row, first, end);
        const char *eighth = found->eighth ? row + found->eighth
            : first < RunLogScan::RowWindow::kSize ? odd
                                                  : bits.firstCommaFrom(std::min(row + RunLogScan::RowWindow::kSize, odd), odd);
        if (odd == end || *odd == '\n') {
            takePlain(row, commas, 8, std::min(eighth, odd));
            row = odd == end ? end : odd + 1;
            continue;
        }
        // Only the detail holds a quote or a carriage return; nearly always it is a text in quotes.
        current = takePlain(row, commas, 7, commas[6]);
        if (const char *lf = RunLogScan::quotedDetailEnd(detail, odd, end)) {
            const quint32 at = textSize + quint32(assembled.size());
            RunLogScan::appendUnquoted(assembled, odd, lf);
            current->fields[Detail] = Span { at, textSize + quint32(assembled.size()) - at };
            row = lf + 1;
            continue;
        }
        row = begin + RunLogScan::scanRowFrom(utf8, detail - begin, 7, field, rowEnd);
    }

    read->bytes = std::move(utf8);
    read->assembled = std::move(assembled);
    RunLogEntries out;
    out.m_read = std::move(read);
    return out;
}

const LogEntry &RunLogEntries::record(qsizetype i) const
{
    if (i >= readCount())
        return m_added.at(i - readCount());
    return *m_replaced.constFind(i);
}

QUuid RunLogEntries::id(qsizetype i) const
{
    return isRead(i) ? m_read->ids.at(quint64(i)) : record(i).id;
}

QDateTime RunLogEntries::time(qsizetype i) const
{
    if (!isRead(i))
        return record(i).time;
    TimeReader reader;
    return timeWith(reader, i);
}

QDateTime RunLogEntries::timeWith(TimeReader &reader, qsizetype i) const
{
    const std::optional<qint64> ms = reader.read(bytes(i, Time));
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC) : m_read->readingTime;
}

QString RunLogEntries::text(qsizetype i, Column c) const
{
    if (isRead(i))
        return QString::fromUtf8(bytes(i, c));
    const LogEntry &e = record(i);
    switch (c) {
    case Time:
        return RunLogFormat::formatTime(e.time);
    case Batch:
        return e.batch;
    case Name:
        return e.name;
    case Phone:
        return e.phone;
    case Service:
        return e.service;
    case Line:
        return e.line;
    case Status:
        return e.status;
    case Detail:
        return e.detail;
    }
    return {};
}

bool RunLogEntries::hasStatus(qsizetype i, QLatin1String status) const
{
    if (isRead(i))
        return bytes(i, Status) == QByteArrayView(status.data(), status.size());
    return record(i).status == status;
}

bool RunLogEntries::countsAsSent(qsizetype i) const
{
    return isRead(i) ? bytes(i, Status).startsWith("sent") : record(i).countsAsSent();
}

LogEntry RunLogEntries::at(qsizetype i) const
{
    if (!isRead(i))
        return record(i);
    LogEntry e;
    e.id = m_read->ids.at(quint64(i));
    TimeReader reader;
    e.time = timeWith(reader, i);
    e.batch = QString::fromUtf8(bytes(i, Batch));
    e.name = QString::fromUtf8(bytes(i, Name));
    e.phone = QString::fromUtf8(bytes(i, Phone));
    e.service = QString::fromUtf8(bytes(i, Service));
    e.line = QString::fromUtf8(bytes(i, Line));
    e.status = QString::fromUtf8(bytes(i, Status));
    e.detail = QString::fromUtf8(bytes(i, Detail));
    return e;
}

qsizetype RunLogEntries::indexOf(const QUuid &id) const
{
    if (m_read) {
        if (const qint64 i = m_read->ids.indexOf(id, quint64(readCount())); i >= 0)
            return isRead(i) ? i : -1; // a line settled since has an identifier of its own
    }
    for (auto it = m_replaced.cbegin(); it != m_replaced.cend(); ++it) {
        if (it->id == id)
            return it.key();
    }
    for (qsizetype i = 0; i < m_added.size(); ++i) {
        if (m_added.at(i).id == id)
            return readCount() + i;
    }
    return -1;
}

bool RunLogEntries::sameLine(qsizetype i, const RunLogEntries &other) const
{
    return m_read && m_read == other.m_read && isRead(i) && other.isRead(i);
}

bool RunLogEntries::sameEntry(qsizetype i, const RunLogEntries &other, qsizetype j) const
{
    return (i == j && sameLine(i, other)) || at(i) == other.at(j);
}

void RunLogEntries::append(const LogEntry &entry)
{
    m_added.append(entry);
}

void RunLogEntries::replace(qsizetype i, const LogEntry &entry)
{
    if (i < readCount())
        m_replaced.insert(i, entry);
    else
        m_added[i - readCount()] = entry;
}

SentNumbers RunLogEntries::sentNumbers() const
{
    SentNumbers out;
    out.reserve(size() / 2);
    for (qsizetype i = 0; i < readCount(); ++i) {
        if (isRead(i) && countsAsSent(i))
            out.insert(bytes(i, Phone));
    }
    for (auto it = m_replaced.cbegin(); it != m_replaced.cend(); ++it) {
        if (it->countsAsSent())
            out.insert(it->phone);
    }
    for (const LogEntry &e : m_added) {
        if (e.countsAsSent())
            out.insert(e.phone);
    }
    return out;
}

QList<LogEntry> RunLogEntries::toList() const
{
    QList<LogEntry> out;
    out.reserve(size());
    RepeatedText batch, service, line, status, detail;
    TimeReader times;
    for (qsizetype i = 0; i < size(); ++i) {
        if (!isRead(i)) {
            out.append(record(i));
            continue;
        }
        LogEntry &e = out.emplaceBack();
        e.id = m_read->ids.at(quint64(i));
        e.time = timeWith(times, i);
        e.batch = batch.take(bytes(i, Batch));
        e.name = QString::fromUtf8(bytes(i, Name));
        e.phone = QString::fromUtf8(bytes(i, Phone));
        e.service = service.take(bytes(i, Service));
        e.line = line.take(bytes(i, Line));
        e.status = status.take(bytes(i, Status));
        e.detail = detail.take(bytes(i, Detail));
    }
    return out;
}
