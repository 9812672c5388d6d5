#include "RunLogEntries.h"

#include "RunLogScan.h"

#include <FreshUuid.h>
#include <QDate>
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

RunLogEntries RunLogEntries::parse(QByteArray utf8, const QDateTime &readingTime)
{
    RunLogEntries out;
    out.m_readingTime = readingTime;
    // The spans are 32-bit: a log of 4 GB is not a run log.
    if (utf8.size() >= qsizetype(std::numeric_limits<quint32>::max() / 2))
        utf8.truncate(std::numeric_limits<quint32>::max() / 2);
    const char *const base = utf8.constData();
    const quint32 textSize = quint32(utf8.size());
    // About a hundred bytes a line.
    out.m_rows.reserve(size_t(utf8.size() / 96 + 1));
    // Fields the scanner had to put together (quotes, dropped carriage returns) go after the text.
    QByteArray assembled;
    // Each row is read straight into the entry at the end, which a row too short gives back.
    Row *current = nullptr;
    RunLogScan::scanRows(
        utf8,
        [&](qsizetype row, int column, QByteArrayView f, bool copied) {
            if (row == 0 || column > 7)
                return;
            if (column == 0)
                current = &out.m_rows.emplace_back();
            if (!copied) {
                // An empty field may come without a pointer at all.
                current->fields[column] = Span { quint32(f.isEmpty() ? 0 : f.data() - base), quint32(f.size()) };
            } else {
                current->fields[column] = Span { textSize + quint32(assembled.size()), quint32(f.size()) };
                assembled.append(f.data(), f.size());
            }
        },
        [&](qsizetype row, int columns) {
            if (row > 0 && columns < 8)
                out.m_rows.pop_back();
        });
    out.m_bytes = std::move(utf8);
    if (!assembled.isEmpty())
        out.m_bytes.append(assembled);
    out.m_ids.resize(out.m_rows.size());
    fillFreshUuids(out.m_ids.data(), qsizetype(out.m_ids.size()));
    return out;
}

QDateTime RunLogEntries::time(qsizetype i) const
{
    TimeReader reader;
    return timeWith(reader, i);
}

QDateTime RunLogEntries::timeWith(TimeReader &reader, qsizetype i) const
{
    const std::optional<qint64> ms = reader.read(bytes(i, Time));
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC) : m_readingTime;
}

LogEntry RunLogEntries::entry(qsizetype i) const
{
    LogEntry e;
    e.id = id(i);
    e.time = time(i);
    e.batch = text(i, Batch);
    e.name = text(i, Name);
    e.phone = text(i, Phone);
    e.service = text(i, Service);
    e.line = text(i, Line);
    e.status = text(i, Status);
    e.detail = text(i, Detail);
    return e;
}

QList<LogEntry> RunLogEntries::toList() const
{
    QList<LogEntry> out;
    out.reserve(size());
    RepeatedText batch, service, line, status, detail;
    TimeReader times;
    for (qsizetype i = 0; i < size(); ++i) {
        LogEntry &e = out.emplaceBack();
        e.id = id(i);
        e.time = timeWith(times, i);
        e.batch = batch.take(bytes(i, Batch));
        e.name = text(i, Name);
        e.phone = text(i, Phone);
        e.service = service.take(bytes(i, Service));
        e.line = line.take(bytes(i, Line));
        e.status = status.take(bytes(i, Status));
        e.detail = detail.take(bytes(i, Detail));
    }
    return out;
}
