#include "RunLog.h"

#include "AppFolder.h"
#include "CoreLog.h"
#include "RunLogEntries.h"
#include "RunLogRowBytes.h"
#include "RunLogScan.h"
#include "RunName.h"
#include "SaveFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QTimeZone>
#include <SystemClock.h>
#include <bit>
#include <cstring>
#include <vector>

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
    const char16_t *const s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    qsizetype fieldBegin = 0;
    qsizetype lineEnd = 0;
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
            inQuotes = RunLogScan::quoteOpens(s, n, i, i == fieldBegin, lineEnd);
        } else if (c == QLatin1Char(',')) {
            row.append(field);
            field.clear();
            fieldBegin = i + 1;
        } else if (c == QLatin1Char('\n')
            || (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))) {
            if (c == QLatin1Char('\r'))
                ++i;
            row.append(field);
            field.clear();
            rows.append(row);
            row.clear();
            fieldBegin = i + 1;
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

// Whether `bytes` are UTF-8 throughout, as QStringDecoder judges them. Many bytes at a time while they are
// ASCII, which is nearly all of a log.
bool isUtf8(const char *p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (i + 64 <= n) {
            const auto at = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16 * k)); };
            if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(at(0), at(1)), _mm_or_si128(at(2), at(3)))) == 0) {
                i += 64;
                continue;
            }
        }
        if (i + 16 <= n) {
            // Straight to the first byte that is not ASCII.
            const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
            if (high == 0) {
                i += 16;
                continue;
            }
            i += std::countr_zero(unsigned(high));
        }
#endif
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
            return false;
        }
        if (i + need >= n)
            return false;
        for (int k = 1; k <= need; ++k) {
            const uint b = uchar(p[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                return false;
        }
        i += need + 1;
    }
    return true;
}

// The bytes of a log as the readers take them: an unfinished character at the very end (a write cut short)
// left out, and, where the bytes are not UTF-8 (a name saved by a spreadsheet in another encoding), every
// byte that is not decoded with a replacement character. Quotes, commas and line ends are ASCII and never
// part of what is replaced, so the damage stays inside its field and the numbers keep their exact text.
QByteArray asUtf8(QByteArray bytes)
{
    bytes.chop(incompleteTail(bytes));
    if (isUtf8(bytes.constData(), bytes.size()))
        return bytes;
    return QString::fromUtf8(bytes).toUtf8();
}

bool saysSent(const char *status, const char *statusEnd)
{
    return statusEnd - status >= 4 && std::memcmp(status, "sent", 4) == 0;
}

// The numbers of the sent rows of a log's bytes, as the entries read from its text give them. Only the phone
// and status fields matter, and a row is read one at a time from a window on its first 128 bytes
// (RunLogRowBytes, made by `window`): the commas in it and its first byte that shapes rows otherwise (a line
// feed, a quote, a carriage return). A row whose first seven fields hold no such byte (every row Parlane
// writes) is read from its commas alone, its end found after them; a row that holds one there, or whose fields
// do not fit the window, is read by the full scanner, and of a row whose detail holds a quote the scanner reads
// only the detail, for where the row ends. The full scanner's reading of a row from its start is the reading
// every shortcut here must give.
template<typename Window>
[[gnu::always_inline]] inline SentNumbers sentPhonesWith(QByteArrayView text, Window &&window)
{
    SentNumbers out;
    // Room for a number every 256 bytes, about half the rows a log of Parlane's holds: a table that size
    // stays in the cache while the text streams past, and a log of people texted again and again does not
    // make it grow step by step.
    out.reserve(text.size() / 256);
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    // Each number goes in while the row after it is read (see SentNumbers::prepare).
    SentNumbers::Ready waiting; // at first none, which goes in as nothing
    const auto take = [&](const char *phone, const char *phoneEnd, const char *status, const char *statusEnd) {
        if (!saysSent(status, statusEnd))
            return;
        const SentNumbers::Ready ready = out.prepare(QByteArrayView(phone, phoneEnd), end - phone);
        out.insert(waiting);
        waiting = ready;
    };
    // The full scanner's reading of the row that starts at `row`; where the next row starts.
    const auto takeScanned = [&](const char *row) {
        QByteArray kept;
        QByteArrayView phone;
        bool sent = false;
        return begin
            + RunLogScan::scanRowFrom(
                text, row - begin, 0,
                [&](int column, QByteArrayView f, bool copied) {
                    if (column == 3) {
                        kept = copied ? f.toByteArray() : QByteArray();
                        phone = copied ? QByteArrayView(kept) : f;
                    } else if (column == 6) {
                        sent = saysSent(f.data(), f.data() + f.size());
                    }
                },
                [&](int columns) {
                    if (columns >= 8 && sent)
                        out.insert(phone);
                });
    };

    const char *row = begin + RunLogScan::rowEndFrom(text, 0, 0); // past the header
    while (row < end) {
        const RunLogScan::RowWindow w = window(row, end);
        const int first = w.firstSpecial();
        const std::optional<RunLogScan::RowWindow::Fields> fields = w.fieldsBefore(first);
        if (!fields) {
            // A plain row of fewer than eight fields is no entry.
            row = RunLogScan::RowWindow::endsAt(row, first) ? row + first + 1 : takeScanned(row);
            continue;
        }
        take(row + fields->phoneComma + 1, row + fields->phoneEnd, row + fields->statusComma + 1, row + fields->statusEnd);
        const char *detail = row + fields->statusEnd + 1;
        const char *odd = first < RunLogScan::RowWindow::kSize
            ? row + first
            : RunLogScan::firstSpecialFrom(row + std::min<qsizetype>(RunLogScan::RowWindow::kSize, end - row), end);
        if (odd == end)
            row = end;
        else if (*odd == '\n')
            row = odd + 1;
        else if (const char *lf = RunLogScan::quotedDetailEnd(detail, odd, end))
            row = lf + 1;
        else
            row = begin + RunLogScan::rowEndFrom(text, detail - begin, 7);
    }
    out.insert(waiting);
    return out;
}

SentNumbers sentPhonesBaseline(QByteArrayView text)
{
    return sentPhonesWith(text, RunLogRowBytes::window);
}

#if defined(PARLANE_RUNLOG_AVX2)
// The same loop built for AVX2 (and the bit instructions that come with it), whose windows cost half the
// instructions; called only after asking the processor.
[[gnu::target("avx2,bmi,bmi2,popcnt")]] SentNumbers sentPhonesAvx2(QByteArrayView text)
{
    return sentPhonesWith(text, RunLogRowBytes::windowAvx2);
}
#endif

SentNumbers sentPhonesOfBytes(QByteArrayView text)
{
#if defined(PARLANE_RUNLOG_AVX2)
    if (RunLogRowBytes::hasAvx2())
        return sentPhonesAvx2(text);
#endif
    return sentPhonesBaseline(text);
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

QString RunLogFormat::decode(const QByteArray &bytes)
{
    QByteArray kept = bytes;
    kept.chop(incompleteTail(kept));
    return QString::fromUtf8(kept);
}

QString RunLogFormat::unreadable(const QString &batch, const QString &reason)
{
    return QStringLiteral("The run log for \"") + batch + QStringLiteral("\" can't be read: ") + reason
        + QStringLiteral(". Nothing will be sent under this name until it can be.");
}

QString logFileURL(const QString &batch)
{
    return RunName::fileIn(AppFolder::logsFolder(), RunLogFormat::fileName(batch));
}

namespace {

enum class Decoding { Utf8, AsIs };

// The bytes of a run name's log as UTF-8 text (or as they are): empty
// for an absent file; nothing for one that is there and cannot be read, with the sentence that says why in
// `problem`.
std::optional<QByteArray> readLogBytes(const QString &batch, QString *problem, Decoding decoding = Decoding::Utf8)
{
    const QString path = logFileURL(batch);
    const QFileInfo info(path);
    auto fail = [&](const QString &reason) {
        if (problem)
            *problem = RunLogFormat::unreadable(batch, reason + QStringLiteral(" (") + path + QLatin1Char(')'));
        return std::nullopt;
    };
    if (!info.exists() && !info.isSymLink())
        return QByteArray();
    // Checked before opening: a pipe or a device in its place would hold the reader up, or never end.
    if (info.isDir())
        return fail(QStringLiteral("it is a folder, not a file"));
    if (!info.isFile())
        return fail(info.exists() ? QStringLiteral("it isn't a regular file")
                                  : QStringLiteral("it is a link to a file that isn't there"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (decoding == Decoding::AsIs)
        return bytes;
    return asUtf8(std::move(bytes));
}

} // namespace

std::optional<RunLogEntries> readLog(const QString &batch, const QDateTime &readingTime, QString *problem)
{
    std::optional<QByteArray> bytes = readLogBytes(batch, problem);
    if (!bytes)
        return std::nullopt;
    return RunLogEntries::parse(std::move(*bytes), readingTimeOr(readingTime));
}

RunLogEntries loadLog(const QString &batch, const QDateTime &readingTime)
{
    return readLog(batch, readingTime).value_or(RunLogEntries {});
}

bool saveLog(const QString &batch, const QList<LogEntry> &entries)
{
    return saveLog(batch, RunLogEntries(entries));
}

bool saveLog(const QString &batch, const RunLogEntries &entries)
{
    QMutexLocker lock(&writeLock());
    const QString path = logFileURL(batch);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString text = RunLogFormat::header() + QLatin1Char('\n');
    for (const LogEntry &e : entries)
        text += RunLogFormat::line(e);
    const QByteArray bytes = text.toUtf8();
    if (const std::optional<QString> why = saveAtomically(path, bytes)) {
        qCWarning(lcCore) << "could not rewrite the run log" << path << ":" << *why;
        return false;
    }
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

std::optional<SentNumbers> readSentPhones(const QString &batch, QString *problem)
{
    // The same rows loadLog keeps, read for two fields only: no entry is built, so no time is parsed and no
    // identifier drawn for each line. The bytes are not checked as UTF-8 first: only the phone field of a
    // sent row is kept, and SentNumbers replaces what is not UTF-8 in it as the text reader does.
    std::optional<QByteArray> bytes = readLogBytes(batch, problem, Decoding::AsIs);
    if (!bytes)
        return std::nullopt;
    return RunLogFormat::sentNumbers(std::move(*bytes));
}

SentNumbers RunLogFormat::sentNumbers(QByteArray bytes)
{
    bytes.chop(incompleteTail(bytes));
    return sentPhonesOfBytes(bytes);
}

SentNumbers sentPhones(const QString &batch)
{
    return readSentPhones(batch).value_or(SentNumbers {});
}
