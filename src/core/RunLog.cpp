#include "RunLog.h"

#include "AppFolder.h"
#include "RunName.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimeZone>
#include <SystemClock.h>
#include <bit>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Fixed at first use, so one process writes every time of every log with the same zone.
const QTimeZone &logZone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

// Longer file names than this (in UTF-8 bytes, before ".csv") are cut to a prefix plus a hash of the
// whole name, well inside the 255-byte name limit of the file systems we run on.
constexpr qsizetype kMaxStemBytes = 200;
constexpr qsizetype kPrefixBytes = 150;

// Writers run on worker threads: one write at a time in the whole process, which also keeps knownSizes whole.
QMutex &writeLock()
{
    static QMutex m;
    return m;
}

// Sizes of the files as this process last left them: an append to a file of another size first checks
// that the file's last row is complete (it may have been cut off by a crash).
QHash<QString, qint64> &knownSizes()
{
    static QHash<QString, qint64> sizes;
    return sizes;
}

bool needsQuotes(const QString &field)
{
    // A carriage return is quoted too: unquoted, the reader would drop it or take it for a row end.
    for (const QChar c : field) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return true;
    }
    return false;
}

QString quoted(const QString &field)
{
    if (!needsQuotes(field))
        return field;
    QString out = field;
    out.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

struct ParseEnd
{
    bool inQuotes = false;
    // The text ended on a quote that closed a quoted field; a quote written right after it would pair
    // with it instead.
    bool closedAtEnd = false;
    bool rowOpen = false;
};

QList<QStringList> parseRowsImpl(const QString &text, ParseEnd *end)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool inQuotes = false;
    bool closedAtEnd = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field.append(QLatin1Char('"'));
                    i += 2;
                } else {
                    inQuotes = false;
                    ++i;
                    closedAtEnd = i == n;
                }
            } else {
                // Everything up to the next quote belongs to the field: one append, not one per character.
                qsizetype j = i + 1;
                while (j < n && text.at(j) != QLatin1Char('"'))
                    ++j;
                field.append(QStringView(text).sliced(i, j - i));
                i = j;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = true;
        } else if (c == QLatin1Char(',')) {
            row.append(field);
            field.clear();
        } else if (c == QLatin1Char('\n')
            || (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))) {
            if (c == QLatin1Char('\r'))
                ++i;
            row.append(field);
            field.clear();
            rows.append(row);
            row.clear();
        } else if (c != QLatin1Char('\r')) {
            qsizetype j = i + 1;
            while (j < n) {
                const QChar d = text.at(j);
                if (d == QLatin1Char('"') || d == QLatin1Char(',') || d == QLatin1Char('\n') || d == QLatin1Char('\r'))
                    break;
                ++j;
            }
            field.append(QStringView(text).sliced(i, j - i));
            i = j;
            continue;
        }
        ++i;
    }
    const bool open = !field.isEmpty() || !row.isEmpty();
    if (open) {
        row.append(field);
        rows.append(row);
    }
    if (end)
        *end = ParseEnd { inQuotes, closedAtEnd, open || inQuotes || closedAtEnd };
    return rows;
}

bool twoDigits(const QString &t, qsizetype at, int *out)
{
    const QChar a = t.at(at), b = t.at(at + 1);
    if (a < QLatin1Char('0') || a > QLatin1Char('9') || b < QLatin1Char('0') || b > QLatin1Char('9'))
        return false;
    *out = (a.unicode() - '0') * 10 + (b.unicode() - '0');
    return true;
}

// Bytes at the end of `bytes` that start a UTF-8 character but do not finish it.
qsizetype incompleteTail(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const uchar b = uchar(bytes.at(n - back));
        if ((b & 0xC0) == 0x80)
            continue; // continuation byte: keep looking for the lead
        const int need = (b & 0x80) == 0 ? 1
            : (b & 0xE0) == 0xC0         ? 2
            : (b & 0xF0) == 0xE0         ? 3
            : (b & 0xF8) == 0xF0         ? 4
                                         : 0;
        return (need > back) ? back : 0;
    }
    return 0;
}

// False when the bytes did not reach the file: a full disk shows only here, the buffered write took them.
bool syncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_UNIX
    // The log is what keeps a person from being texted twice after a crash or a power cut.
    ::fsync(file.handle());
#endif
    return true;
}

QDateTime readingTimeOr(const QDateTime &t)
{
    return t.isValid() ? t : SystemClock().now();
}

// The length of `bytes` as text: all of it, less an unfinished character at the very end (a write cut short),
// or -1 when the bytes are not UTF-8. Judges as QStringDecoder does, without making the text: the readers
// below make only the fields they keep.
qsizetype utf8TextLength(const char *p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const uchar lead = uchar(p[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int need;
        uint lo = 0x80, hi = 0xBF; // the second byte's range
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0)
                lo = 0xA0; // overlong
            else if (lead == 0xED)
                hi = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0)
                lo = 0x90; // overlong
            else if (lead == 0xF4)
                hi = 0x8F; // beyond U+10FFFF
        } else {
            return -1;
        }
        if (i + need >= n) {
            // Cut off at the end: held back, as the stateful decoder does, when what there is of it could
            // still be continued.
            for (qsizetype k = i + 1; k < n; ++k) {
                if ((uchar(p[k]) & 0xC0) != 0x80)
                    return -1;
            }
            return i;
        }
        for (int k = 1; k <= need; ++k) {
            const uint b = uchar(p[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                return -1;
        }
        i += need + 1;
    }
    return n;
}

// The bytes of one field as the row scanner assembles them: a view into the file while the field is one
// unbroken run (nearly every field), copied out only when quotes or a dropped carriage return split it.
class FieldBytes
{
public:
    void append(const char *s, qsizetype n)
    {
        if (!m_copied) {
            if (m_size == 0) {
                m_start = s;
                m_size = n;
                return;
            }
            if (m_start + m_size == s) {
                m_size += n;
                return;
            }
            m_copy.resize(0);
            m_copy.append(m_start, m_size);
            m_copied = true;
        }
        m_copy.append(s, n);
    }
    QByteArrayView view() const { return m_copied ? QByteArrayView(m_copy) : QByteArrayView(m_start, m_size); }
    bool isEmpty() const { return view().isEmpty(); }
    void clear()
    {
        m_size = 0;
        m_copied = false;
    }

private:
    const char *m_start = nullptr;
    qsizetype m_size = 0;
    QByteArray m_copy;
    bool m_copied = false;
};

// The first of the bytes that shape rows (quote, comma, line feed, carriage return) from `p` on, or `end`.
// Eight bytes at a time: a log is mostly long runs of plain text between them.
const char *nextSpecial(const char *p, const char *end)
{
    constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto zeroByte = [](quint64 v) { return (v - ones) & ~v & highs; };
    while (end - p >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        const quint64 hits = zeroByte(w ^ (ones * '"')) | zeroByte(w ^ (ones * ',')) | zeroByte(w ^ (ones * '\n'))
            | zeroByte(w ^ (ones * '\r'));
        if (hits) {
            // The lowest flagged byte is always a true match; on big-endian machines the bytes run the other way.
            if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
                return p + std::countr_zero(hits) / 8;
            break;
        }
        p += 8;
    }
    while (p < end && *p != '"' && *p != ',' && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

// The rows of a run log's bytes exactly as RunLogFormat::parseRows reads its text (the characters that
// shape rows are ASCII, so bytes and characters agree): `field(row, column, bytes)` for each field, valid only
// during the call, and `rowEnd(row, columns)` after each row.
template<typename Field, typename RowEnd> void scanRows(QByteArrayView text, Field &&field, RowEnd &&rowEnd)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    FieldBytes buf;
    qsizetype row = 0;
    int column = 0;
    bool inQuotes = false;
    while (p < end) {
        const char c = *p;
        if (inQuotes) {
            if (c == '"') {
                if (p + 1 < end && p[1] == '"') {
                    buf.append(p, 1);
                    p += 2;
                } else {
                    inQuotes = false;
                    ++p;
                }
            } else {
                const char *q = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
                if (!q)
                    q = end;
                buf.append(p, q - p);
                p = q;
            }
            continue;
        }
        if (c == '"') {
            inQuotes = true;
            ++p;
        } else if (c == ',') {
            field(row, column++, buf.view());
            buf.clear();
            ++p;
        } else if (c == '\n' || (c == '\r' && p + 1 < end && p[1] == '\n')) {
            p += c == '\r' ? 2 : 1;
            field(row, column++, buf.view());
            buf.clear();
            rowEnd(row++, column);
            column = 0;
        } else if (c == '\r') {
            ++p; // a lone carriage return is dropped
        } else {
            const char *q = nextSpecial(p + 1, end);
            buf.append(p, q - p);
            p = q;
        }
    }
    if (!buf.isEmpty() || column > 0) {
        field(row, column++, buf.view());
        rowEnd(row, column);
    }
}

int digitsAt(QByteArrayView t, qsizetype at)
{
    const char a = t[at], b = t[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// RunLogFormat::parseTime on bytes, as milliseconds since the epoch; the same rules, without making a text, a
// date-time in an offset and its conversion to the log's zone for every line.
std::optional<qint64> timeFromBytes(QByteArrayView t)
{
    if (t.size() != 20 && t.size() != 25)
        return std::nullopt;
    const int y1 = digitsAt(t, 0), y2 = digitsAt(t, 2), mo = digitsAt(t, 5), d = digitsAt(t, 8), h = digitsAt(t, 11),
              mi = digitsAt(t, 14), s = digitsAt(t, 17);
    if (y1 < 0 || y2 < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || t[4] != '-' || t[7] != '-' || t[10] != 'T'
        || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    int offset = 0;
    if (t.size() == 20) {
        if (t[19] != 'Z')
            return std::nullopt;
    } else {
        const char sign = t[19];
        const int oh = digitsAt(t, 20), om = digitsAt(t, 23);
        if ((sign != '+' && sign != '-') || oh < 0 || om < 0 || t[22] != ':' || oh > 18 || om > 59)
            return std::nullopt;
        offset = (oh * 3600 + om * 60) * (sign == '-' ? -1 : 1);
    }
    const QDate date(y1 * 100 + y2, mo, d);
    if (!date.isValid() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    constexpr qint64 kEpochDay = 2440588; // the Julian day of 1970-01-01
    return ((date.toJulianDay() - kEpochDay) * 86400 + h * 3600 + mi * 60 + s - offset) * 1000;
}

// A field that repeats from line to line (run name, service, line, status, detail) is made once and shared.
class RepeatedText
{
public:
    QString take(QByteArrayView bytes)
    {
        // An empty field may come without a pointer at all, which memcmp must not be handed.
        if (bytes.size() != m_bytes.size()
            || (!bytes.isEmpty() && std::memcmp(bytes.data(), m_bytes.constData(), size_t(bytes.size())) != 0)) {
            m_bytes = bytes.toByteArray();
            m_text = QString::fromUtf8(bytes);
        }
        return m_text;
    }

private:
    QByteArray m_bytes;
    QString m_text;
};

QList<LogEntry> parseBytes(QByteArrayView text, const QDateTime &readingTime)
{
    QList<LogEntry> out;
    // About a hundred bytes a line.
    out.reserve(text.size() / 96 + 1);
    RepeatedText batch, service, line, status, detail;
    // Each row is read straight into the entry at the end of the list, which a row too short gives back.
    scanRows(
        text,
        [&](qsizetype row, int column, QByteArrayView f) {
            if (row == 0 || column > 7)
                return;
            if (column == 0)
                out.emplaceBack();
            LogEntry &e = out.last();
            switch (column) {
            case 0:
                if (const std::optional<qint64> ms = timeFromBytes(f))
                    e.time = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
                else
                    e.time = readingTime;
                break;
            case 1:
                e.batch = batch.take(f);
                break;
            case 2:
                e.name = QString::fromUtf8(f);
                break;
            case 3:
                e.phone = QString::fromUtf8(f);
                break;
            case 4:
                e.service = service.take(f);
                break;
            case 5:
                e.line = line.take(f);
                break;
            case 6:
                e.status = status.take(f);
                break;
            case 7:
                e.detail = detail.take(f);
                break;
            }
        },
        [&](qsizetype row, int columns) {
            if (row > 0 && columns < 8)
                out.removeLast();
        });
    return out;
}

QSet<QString> sentPhonesOfBytes(QByteArrayView text)
{
    QSet<QString> out;
    // Numbers recur from run to run of a name: each is made into a text once.
    QSet<QByteArray> seen;
    QByteArray phone;
    bool sent = false;
    scanRows(
        text,
        [&](qsizetype row, int column, QByteArrayView f) {
            if (row == 0)
                return;
            if (column == 3) {
                phone.resize(0);
                phone.append(f.data(), f.size());
            } else if (column == 6) {
                sent = f.startsWith("sent");
            }
        },
        [&](qsizetype row, int columns) {
            if (row > 0 && columns >= 8 && sent && !seen.contains(phone)) {
                seen.insert(phone);
                out.insert(QString::fromUtf8(phone));
            }
            sent = false;
        });
    return out;
}

} // namespace

QString RunLogFormat::header()
{
    return QStringLiteral("time,batch,name,phone,service,line,status,detail");
}

QString RunLogFormat::formatTime(const QDateTime &t)
{
    if (!t.isValid())
        return QString();
    const QDateTime local = logZone().isValid() ? t.toTimeZone(logZone()) : t.toLocalTime();
    const QDate d = local.date();
    const QTime tm = local.time();
    QString out = QString::asprintf(
        "%04d-%02d-%02dT%02d:%02d:%02d", d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second());
    const int offset = local.offsetFromUtc();
    if (offset == 0)
        return out + QLatin1Char('Z');
    const int minutes = std::abs(offset) / 60;
    out += QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return out;
}

QDateTime RunLogFormat::parseTime(const QString &text)
{
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±hh:mm, nothing else (no fractions, no other forms).
    if (text.size() != 20 && text.size() != 25)
        return {};
    int y1, y2, mo, d, h, mi, s;
    if (!twoDigits(text, 0, &y1) || !twoDigits(text, 2, &y2) || text.at(4) != QLatin1Char('-')
        || !twoDigits(text, 5, &mo) || text.at(7) != QLatin1Char('-') || !twoDigits(text, 8, &d)
        || text.at(10) != QLatin1Char('T') || !twoDigits(text, 11, &h) || text.at(13) != QLatin1Char(':')
        || !twoDigits(text, 14, &mi) || text.at(16) != QLatin1Char(':') || !twoDigits(text, 17, &s))
        return {};
    int offset = 0;
    if (text.size() == 20) {
        if (text.at(19) != QLatin1Char('Z'))
            return {};
    } else {
        const QChar sign = text.at(19);
        int oh, om;
        if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || !twoDigits(text, 20, &oh)
            || text.at(22) != QLatin1Char(':') || !twoDigits(text, 23, &om) || oh > 18 || om > 59)
            return {};
        offset = (oh * 3600 + om * 60) * (sign == QLatin1Char('-') ? -1 : 1);
    }
    const QDate date(y1 * 100 + y2, mo, d);
    if (!date.isValid() || h > 23 || mi > 59 || s > 59)
        return {};
    const QDateTime t(date, QTime(h, mi, s), Qt::OffsetFromUTC, offset);
    if (!t.isValid())
        return {};
    return logZone().isValid() ? t.toTimeZone(logZone()) : t.toLocalTime();
}

QString RunLogFormat::line(const LogEntry &e)
{
    const QStringList fields { formatTime(e.time), e.batch, e.name, e.phone, e.service, e.line, e.status, e.detail };
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out.append(quoted(f));
    return out.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QList<QStringList> RunLogFormat::parseRows(const QString &text)
{
    return parseRowsImpl(text, nullptr);
}

QList<LogEntry> RunLogFormat::parse(const QString &text, const QDateTime &readingTime)
{
    const QList<QStringList> rows = parseRows(text);
    QList<LogEntry> out;
    if (rows.size() < 2)
        return out;
    out.reserve(rows.size() - 1);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList &f = rows.at(r);
        if (f.size() < 8)
            continue;
        LogEntry e;
        const QDateTime t = parseTime(f.at(0));
        e.time = t.isValid() ? t : readingTime;
        e.batch = f.at(1);
        e.name = f.at(2);
        e.phone = f.at(3);
        e.service = f.at(4);
        e.line = f.at(5);
        e.status = f.at(6);
        e.detail = f.at(7);
        out.append(std::move(e));
    }
    return out;
}

QString RunLogFormat::fileName(const QString &batch)
{
    QString stem;
    stem.reserve(batch.size());
    for (const char32_t scalar : RunName::canonical(batch).toUcs4()) {
        if (QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar) || scalar == U'-' || scalar == U'_')
            stem.append(QString::fromUcs4(&scalar, 1));
        else
            stem.append(QLatin1Char('-'));
    }
    qsizetype b = 0, e = stem.size();
    while (b < e && stem.at(b) == QLatin1Char('-'))
        ++b;
    while (e > b && stem.at(e - 1) == QLatin1Char('-'))
        --e;
    stem = stem.mid(b, e - b);
    if (stem.isEmpty())
        stem = QStringLiteral("batch");
    const QByteArray utf8 = stem.toUtf8();
    if (utf8.size() > kMaxStemBytes) {
        // Whole scalars up to the byte budget, then a hash of the whole name so equal names still meet.
        QString prefix;
        qsizetype bytes = 0;
        for (const char32_t scalar : stem.toUcs4()) {
            const QString s = QString::fromUcs4(&scalar, 1);
            const qsizetype len = s.toUtf8().size();
            if (bytes + len > kPrefixBytes)
                break;
            prefix += s;
            bytes += len;
        }
        const QByteArray hash = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(16);
        stem = prefix + QLatin1Char('-') + QString::fromLatin1(hash);
    }
    return stem + QStringLiteral(".csv");
}

QByteArray RunLogFormat::separatorAfter(const QByteArray &existing)
{
    if (existing.isEmpty())
        return {};
    // Quotes, commas and line ends are ASCII, so a lenient decoding keeps the structure intact.
    ParseEnd end;
    parseRowsImpl(QString::fromUtf8(existing), &end);
    if (end.inQuotes)
        return QByteArrayLiteral("\"\n");
    if (end.rowOpen)
        return QByteArrayLiteral("\n");
    return {};
}

std::optional<QString> RunLogFormat::decode(const QByteArray &bytes)
{
    // The stateful decoder keeps an unfinished last character back instead of flagging it.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString logFileURL(const QString &batch)
{
    return RunName::fileIn(AppFolder::logsFolder(), RunLogFormat::fileName(batch));
}

namespace {

// The bytes of a run name's log as text (less an unfinished last character): empty for an absent file,
// nothing for a file that cannot be read or is not UTF-8.
std::optional<QByteArray> readLogBytes(const QString &batch)
{
    QFile file(logFileURL(batch));
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    const qsizetype length = utf8TextLength(bytes.constData(), bytes.size());
    if (length < 0)
        return std::nullopt;
    bytes.truncate(length);
    return bytes;
}

} // namespace

std::optional<QList<LogEntry>> readLog(const QString &batch, const QDateTime &readingTime)
{
    const std::optional<QByteArray> bytes = readLogBytes(batch);
    if (!bytes)
        return std::nullopt;
    return parseBytes(*bytes, readingTimeOr(readingTime));
}

QList<LogEntry> loadLog(const QString &batch, const QDateTime &readingTime)
{
    return readLog(batch, readingTime).value_or(QList<LogEntry> {});
}

bool saveLog(const QString &batch, const QList<LogEntry> &entries)
{
    QMutexLocker lock(&writeLock());
    const QString path = logFileURL(batch);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString text = RunLogFormat::header() + QLatin1Char('\n');
    for (const LogEntry &e : entries)
        text += RunLogFormat::line(e);
    const QByteArray bytes = text.toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    knownSizes().insert(path, bytes.size());
    return true;
}

bool appendLog(const LogEntry &entry)
{
    QMutexLocker lock(&writeLock());
    const QString path = logFileURL(entry.batch);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray line = RunLogFormat::line(entry).toUtf8();
    const QByteArray header = (RunLogFormat::header() + QLatin1Char('\n')).toUtf8();

    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        const QByteArray text = header + line;
        if (file.write(text) != text.size() || !syncToDisk(file)) {
            file.close();
            QFile::remove(path); // a file without its header would swallow the next entry as one
            return false;
        }
        knownSizes().insert(path, file.size());
        return true;
    }

    // An existing file is only ever added to: if it cannot be opened, the entry is lost, not its lines.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    QByteArray prefix;
    const qint64 size = file.size();
    if (size == 0) {
        // A file left empty would swallow this entry as its header.
        prefix = header;
    } else if (knownSizes().value(path, -1) != size) {
        file.seek(0);
        QByteArray existing = file.readAll();
        if (const qsizetype cut = incompleteTail(existing); cut > 0) {
            // A character cut in half would make the whole file unreadable once more text follows it.
            existing.chop(cut);
            if (!file.resize(existing.size()))
                return false;
        }
        prefix = RunLogFormat::separatorAfter(existing);
    }
    const QByteArray text = prefix + line;
    if (file.write(text) != text.size() || !syncToDisk(file)) {
        knownSizes().remove(path);
        return false;
    }
    knownSizes().insert(path, file.size());
    return true;
}

QSet<QString> sentPhones(const QString &batch)
{
    // The same rows loadLog keeps, read for two fields only: no entry is built, so no time is parsed and no
    // identifier drawn for each line.
    return sentPhonesOfBytes(readLogBytes(batch).value_or(QByteArray()));
}

QString defaultRunName(const QString &listName, const QDateTime &now)
{
    return listName + QLatin1Char(' ') + QLocale().toString(now.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
}
