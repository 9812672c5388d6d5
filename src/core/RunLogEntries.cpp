#include "RunLogEntries.h"

#include "RunLogScan.h"

#include <FreshUuid.h>
#include <QDate>
#include <optional>

namespace {

int digitsAt(const char *t, qsizetype at)
{
    const char a = t[at], b = t[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// RunLogFormat::parseTime on bytes, as milliseconds since the epoch: the same rules, without making a text,
// a date-time in an offset and its conversion for every line. Lines of one log mostly share their date, so
// the day of the last date read is kept.
class TimeReader
{
public:
    std::optional<qint64> read(QByteArrayView t)
    {
        if (t.size() != 20 && t.size() != 25)
            return std::nullopt;
        const char *s = t.data();
        // Most lines fall in the hour (and the zone) of the line before: only their minutes and seconds are read.
        if (m_hourValid && t.size() == m_size && std::memcmp(s, m_hour, 14) == 0
            && std::memcmp(s + 19, m_zone, size_t(t.size() - 19)) == 0) {
            const int mi = digitsAt(s, 14), sec = digitsAt(s, 17);
            if (mi < 0 || sec < 0 || s[16] != ':' || mi > 59 || sec > 59)
                return std::nullopt;
            return m_hourMsecs + (mi * 60 + sec) * 1000;
        }
        const std::optional<qint64> full = readWhole(t);
        m_hourValid = full.has_value();
        if (full) {
            m_size = t.size();
            std::memcpy(m_hour, s, 14);
            std::memcpy(m_zone, s + 19, size_t(t.size() - 19));
            m_hourMsecs = *full - (digitsAt(s, 14) * 60 + digitsAt(s, 17)) * 1000;
        }
        return full;
    }

private:
    std::optional<qint64> readWhole(QByteArrayView t)
    {
        const char *s = t.data();
        if (std::memcmp(s, m_date, 10) != 0 || m_day == kNoDay) {
            std::memcpy(m_date, s, 10);
            m_day = dayOf(s);
        }
        if (m_day == kBadDay)
            return std::nullopt;
        const int h = digitsAt(s, 11), mi = digitsAt(s, 14), sec = digitsAt(s, 17);
        if (h < 0 || mi < 0 || sec < 0 || s[10] != 'T' || s[13] != ':' || s[16] != ':' || h > 23 || mi > 59
            || sec > 59)
            return std::nullopt;
        int offset = 0;
        if (t.size() == 20) {
            if (s[19] != 'Z')
                return std::nullopt;
        } else {
            const char sign = s[19];
            const int oh = digitsAt(s, 20), om = digitsAt(s, 23);
            if ((sign != '+' && sign != '-') || oh < 0 || om < 0 || s[22] != ':' || oh > 18 || om > 59)
                return std::nullopt;
            offset = (oh * 3600 + om * 60) * (sign == '-' ? -1 : 1);
        }
        return (m_day * 86400 + h * 3600 + mi * 60 + sec - offset) * 1000;
    }

    char m_hour[14] = {};
    char m_zone[6] = {};
    qsizetype m_size = 0;
    qint64 m_hourMsecs = 0;
    bool m_hourValid = false;

    static constexpr qint64 kNoDay = std::numeric_limits<qint64>::min();
    static constexpr qint64 kBadDay = std::numeric_limits<qint64>::min() + 1;

    // Days since 1970-01-01 of "yyyy-MM-dd", or kBadDay.
    static qint64 dayOf(const char *s)
    {
        const int y1 = digitsAt(s, 0), y2 = digitsAt(s, 2), mo = digitsAt(s, 5), d = digitsAt(s, 8);
        if (y1 < 0 || y2 < 0 || mo < 0 || d < 0 || s[4] != '-' || s[7] != '-')
            return kBadDay;
        const QDate date(y1 * 100 + y2, mo, d);
        if (!date.isValid())
            return kBadDay;
        constexpr qint64 kEpochDay = 2440588; // the Julian day of 1970-01-01
        return date.toJulianDay() - kEpochDay;
    }

    char m_date[10] = {};
    qint64 m_day = kNoDay;
};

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
    TimeReader times;
    // Each row is read straight into the entry at the end, which a row too short gives back.
    RunLogScan::scanRows(
        utf8,
        [&](qsizetype row, int column, QByteArrayView f, bool copied) {
            if (row == 0 || column > 7)
                return;
            if (column == 0)
                out.m_rows.emplace_back();
            Row &current = out.m_rows.back();
            Span &span = current.fields[column];
            if (f.isEmpty()) {
                span = Span {};
            } else if (!copied) {
                span = Span { quint32(f.data() - base), quint32(f.size()) };
            } else {
                span = Span { textSize + quint32(assembled.size()), quint32(f.size()) };
                assembled.append(f.data(), f.size());
            }
            if (column == Time)
                current.msecs = times.read(f).value_or(kUnreadTime);
        },
        [&](qsizetype row, int columns) {
            if (row == 0)
                return;
            if (columns < 8)
                out.m_rows.pop_back();
            else
                out.m_rows.back().id = freshUuid();
        });
    out.m_bytes = std::move(utf8);
    if (!assembled.isEmpty())
        out.m_bytes.append(assembled);
    return out;
}

QDateTime RunLogEntries::time(qsizetype i) const
{
    const qint64 ms = m_rows[size_t(i)].msecs;
    return ms == kUnreadTime ? m_readingTime : QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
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
    for (qsizetype i = 0; i < size(); ++i) {
        LogEntry &e = out.emplaceBack();
        e.id = id(i);
        e.time = time(i);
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
