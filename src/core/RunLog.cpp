#include "RunLog.h"

#include "AppFolder.h"
#include "CoreLog.h"
#include "RunName.h"
#include "SaveFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QTimeZone>
#include <QVarLengthArray>
#include <SystemClock.h>
#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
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

// Whether the quote at `at` of `text` starts a quoted field. It does when it closes on its own line, when its
// line is the last one (a write cut short leaves it so), and when it is a whole quoted field over several lines
// as the log writes a text with line feeds: opened at the start of a field and closed right before a comma, a
// line end or the end of the text. Any other quote (one typed by hand, unbalanced) is dropped and the rest of
// its line read as if it were not there, so it can never swallow the rows after it. `lineEnd` keeps the end
// of the current line between calls; start it at 0.
bool quoteOpens(QStringView text, qsizetype at, bool fieldStart, qsizetype &lineEnd)
{
    const qsizetype n = text.size();
    if (lineEnd <= at) {
        lineEnd = text.indexOf(QLatin1Char('\n'), at + 1);
        if (lineEnd < 0)
            lineEnd = n;
    }
    qsizetype i = at + 1;
    while (i < lineEnd) {
        if (text[i] == QLatin1Char('"')) {
            if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                i += 2;
                continue;
            }
            return true;
        }
        ++i;
    }
    if (lineEnd >= n)
        return true;
    if (!fieldStart)
        return false;
    for (i = lineEnd + 1; i < n; ++i) {
        if (text[i] != QLatin1Char('"'))
            continue;
        if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
            ++i;
            continue;
        }
        const qsizetype k = i + 1;
        return k == n || text[k] == QLatin1Char(',') || text[k] == QLatin1Char('\n')
            || (text[k] == QLatin1Char('\r') && (k + 1 == n || text[k + 1] == QLatin1Char('\n')));
    }
    return false;
}

struct ParseEnd
{
    bool inQuotes = false;
    // The text ended on a quote that closed a quoted field; a quote written right after it would pair
    // with it instead.
    bool closedAtEnd = false;
    bool rowOpen = false;
};

// One field as it is read: a view of the text while it is one unbroken stretch of it (nearly every field), put
// together in a text of its own once quotes or a dropped carriage return split it.
class Field
{
public:
    void append(QStringView text, qsizetype from, qsizetype to)
    {
        if (!m_assembled) {
            if (m_from == m_to) {
                m_from = from;
                m_to = to;
                return;
            }
            if (m_to == from) {
                m_to = to;
                return;
            }
            m_text = text.sliced(m_from, m_to - m_from).toString();
            m_assembled = true;
        }
        m_text.append(text.sliced(from, to - from));
    }
    bool isEmpty() const { return m_assembled ? m_text.isEmpty() : m_from == m_to; }
    // Valid while `text` and this field are.
    QStringView view(QStringView text) const
    {
        return m_assembled ? QStringView(m_text) : text.sliced(m_from, m_to - m_from);
    }

private:
    qsizetype m_from = 0;
    qsizetype m_to = 0;
    bool m_assembled = false;
    QString m_text;
};

// Reads `text` into rows of fields, handing each row to `take` as it ends, its fields as views valid for that
// call only; how the text ended.
template<typename Take> ParseEnd forEachRow(QStringView text, Take &&take)
{
    // Kept from row to row: their room is not asked for again.
    std::vector<Field> fields(1);
    QVarLengthArray<QStringView, 16> row;
    const auto endRow = [&] {
        row.clear();
        for (const Field &f : fields)
            row.append(f.view(text));
        take(std::span<const QStringView>(row.constData(), size_t(row.size())));
        fields.assign(1, Field());
    };
    bool inQuotes = false;
    bool closedAtEnd = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    qsizetype fieldBegin = 0;
    qsizetype lineEnd = 0;
    while (i < n) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    fields.back().append(text, i, i + 1);
                    i += 2;
                } else {
                    inQuotes = false;
                    ++i;
                    closedAtEnd = i == n;
                }
            } else {
                // Everything up to the next quote belongs to the field.
                qsizetype j = text.indexOf(QLatin1Char('"'), i + 1);
                if (j < 0)
                    j = n;
                fields.back().append(text, i, j);
                i = j;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = quoteOpens(text, i, i == fieldBegin, lineEnd);
        } else if (c == QLatin1Char(',')) {
            fields.emplace_back();
            fieldBegin = i + 1;
        } else if (c == QLatin1Char('\n')
            || (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))) {
            if (c == QLatin1Char('\r'))
                ++i;
            endRow();
            fieldBegin = i + 1;
        } else if (c != QLatin1Char('\r')) {
            qsizetype j = i + 1;
            while (j < n) {
                const QChar d = text[j];
                if (d == QLatin1Char('"') || d == QLatin1Char(',') || d == QLatin1Char('\n') || d == QLatin1Char('\r'))
                    break;
                ++j;
            }
            fields.back().append(text, i, j);
            i = j;
            continue;
        }
        ++i;
    }
    const bool open = fields.size() > 1 || !fields.back().isEmpty();
    if (open)
        endRow();
    return ParseEnd { inQuotes, closedAtEnd, open || inQuotes || closedAtEnd };
}

bool twoDigits(QStringView t, qsizetype at, int *out)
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

QDateTime RunLogFormat::parseTime(QStringView text)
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
    // The instant alone, in UTC: what the offset says needs no zone's rules.
    constexpr qint64 kUnixEpochDay = 2440588; // the Julian day of 1970-01-01
    const qint64 secs = (date.toJulianDay() - kUnixEpochDay) * 86400 + h * 3600 + mi * 60 + s - offset;
    return QDateTime::fromMSecsSinceEpoch(secs * 1000, QTimeZone::utc());
}

QString RunLogFormat::line(const LogEntry &e)
{
    QStringList fields { formatTime(e.time), e.runName, e.name, e.phone, e.service, e.line, e.status, e.detail };
    // The mark is a ninth field past the header's eight names, there only when known: readers of the eight
    // columns (older versions, spreadsheets) read the line as they always have.
    if (e.mark >= 0)
        fields.append(QString::number(e.mark));
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out.append(quoted(f));
    return out.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QList<QStringList> RunLogFormat::parseRows(const QString &text)
{
    QList<QStringList> rows;
    forEachRow(text, [&](std::span<const QStringView> fields) {
        QStringList &row = rows.emplaceBack();
        for (const QStringView f : fields)
            row.append(f.toString());
    });
    return rows;
}

QList<LogEntry> RunLogFormat::parse(const QString &text, const QDateTime &readingTime)
{
    QList<LogEntry> out;
    // Room for about as many entries as a log of Parlane's has lines, at some hundred characters a line.
    out.reserve(text.size() / 96);
    // The texts that mostly repeat from line to line (run name, service, line, status, detail) are made once
    // and shared while they do.
    QString repeated[8];
    const auto shared = [&](std::span<const QStringView> fields, int column) {
        QString &last = repeated[column];
        if (last != fields[size_t(column)])
            last = fields[size_t(column)].toString();
        return last;
    };
    bool header = true; // the first row, whatever it holds
    forEachRow(text, [&](std::span<const QStringView> f) {
        if (std::exchange(header, false) || f.size() < 8)
            return;
        LogEntry &e = out.emplaceBack();
        const QDateTime t = parseTime(f[0]);
        e.time = t.isValid() ? t : readingTime;
        e.runName = shared(f, 1);
        e.name = f[2].toString();
        e.phone = f[3].toString();
        e.service = shared(f, 4);
        e.line = shared(f, 5);
        e.status = shared(f, 6);
        e.detail = shared(f, 7);
        if (f.size() > 8) {
            bool ok = false;
            const qint64 mark = f[8].toLongLong(&ok);
            e.mark = ok && mark >= 0 ? mark : -1;
        }
    });
    return out;
}

namespace {

QString hashOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
}

// Whole scalars of `stem` up to the byte budget.
QString prefixOf(const QString &stem)
{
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
    return prefix;
}

struct Stem
{
    QString text; // letters, marks, digits, "-" and "_"; every other scalar a "-", dashes at the ends trimmed
    bool replaced = false; // some scalar of the name is not in the text as itself
};

Stem stemOf(const QString &canonical)
{
    Stem out;
    out.text.reserve(canonical.size());
    for (const char32_t scalar : canonical.toUcs4()) {
        if (QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar) || scalar == U'-' || scalar == U'_') {
            out.text.append(QString::fromUcs4(&scalar, 1));
        } else {
            out.text.append(QLatin1Char('-'));
            out.replaced = true;
        }
    }
    qsizetype b = 0, e = out.text.size();
    while (b < e && out.text.at(b) == QLatin1Char('-'))
        ++b;
    while (e > b && out.text.at(e - 1) == QLatin1Char('-'))
        --e;
    out.replaced = out.replaced || b > 0 || e < out.text.size();
    out.text = out.text.mid(b, e - b);
    if (out.text.isEmpty()) {
        out.replaced = out.replaced || !canonical.isEmpty();
        out.text = QStringLiteral("batch");
    }
    return out;
}

// The plain form of a file name: every scalar outside the kept set a dash, so names that differ only there
// share it. A name with nothing to replace keeps it as its own; for any other it is where an older log of the
// name may lie (runLogPath).
QString sharedFileName(const QString &runName)
{
    QString stem = stemOf(RunName::canonical(runName)).text;
    const QByteArray utf8 = stem.toUtf8();
    if (utf8.size() > kMaxStemBytes)
        stem = prefixOf(stem) + QLatin1Char('-') + hashOf(utf8);
    return stem + QStringLiteral(".csv");
}

} // namespace

QString RunLogFormat::fileName(const QString &runName)
{
    const QString canonical = RunName::canonical(runName);
    const Stem stem = stemOf(canonical);
    if (!stem.replaced)
        return sharedFileName(runName);
    // The readable part alone would let "a/b" and "a-b" share a log, so a hash of the name itself follows, after
    // a "~" that no name of the plain form contains. Letter case is folded as the file systems we run on do.
    const QString prefix = stem.text.toUtf8().size() > kMaxStemBytes ? prefixOf(stem.text) : stem.text;
    return prefix + QLatin1Char('~') + hashOf(canonical.toCaseFolded().toUtf8()) + QStringLiteral(".csv");
}

QByteArray RunLogFormat::separatorAfter(const QByteArray &existing)
{
    if (existing.isEmpty())
        return {};
    // Quotes, commas and line ends are ASCII, so a lenient decoding keeps the structure intact.
    const ParseEnd end = forEachRow(QString::fromUtf8(existing), [](std::span<const QStringView>) {});
    if (end.inQuotes)
        return QByteArrayLiteral("\"\n");
    if (end.rowOpen)
        return QByteArrayLiteral("\n");
    return {};
}

QString RunLogFormat::decode(const QByteArray &bytes)
{
    return QString::fromUtf8(QByteArrayView(bytes).chopped(incompleteTail(bytes)));
}

QString RunLogFormat::unreadable(const QString &runName, const QString &reason)
{
    return QStringLiteral("The run log for \"") + runName + QStringLiteral("\" can't be read: ") + reason
        + QStringLiteral(". Nothing will be sent under this name until it can be.");
}

namespace {

bool isThere(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whether the log at `path` is the run name's own: one of its first entries carries that name. A file that
// cannot be read to tell counts as the run name's, so its problem is reported rather than passed over.
bool holdsEntriesOf(const QString &path, const QString &runName)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    // The first entries are enough: every entry of a log made for one run name carries that name.
    constexpr qint64 kLooked = 64 * 1024;
    const QList<LogEntry> entries = RunLogFormat::parse(RunLogFormat::decode(file.read(kLooked)), QDateTime());
    const QString wanted = RunName::canonical(runName).toCaseFolded();
    return std::any_of(entries.cbegin(), entries.cend(),
        [&](const LogEntry &e) { return RunName::canonical(e.runName).toCaseFolded() == wanted; });
}

} // namespace

QString runLogPath(const QString &runName)
{
    const QString folder = AppFolder::logsFolder();
    const QString path = RunName::fileIn(folder, RunLogFormat::fileName(runName));
    if (isThere(path))
        return path;
    // A log made under the shared name stays the run name's, so the people it sent to are still skipped; one
    // made there by another name that shares it (an "a-b" for an "a/b") is not.
    const QString shared = RunName::fileIn(folder, sharedFileName(runName));
    if (shared != path && isThere(shared) && holdsEntriesOf(shared, runName))
        return shared;
    return path;
}

namespace {

// The text of a run name's log: empty for an absent file; nothing for one that is there and cannot be read,
// with the sentence that says why in `problem`.
std::optional<QString> readLogText(const QString &runName, QString *problem)
{
    const QString path = runLogPath(runName);
    QString reason;
    std::optional<QString> text = RunLogFormat::readFile(path, &reason);
    if (!text && problem)
        *problem = RunLogFormat::unreadable(runName, reason + QStringLiteral(" (") + path + QLatin1Char(')'));
    return text;
}

} // namespace

std::optional<QString> RunLogFormat::readFile(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (!info.exists() && !info.isSymLink())
        return QString();
    // Checked before opening: a pipe or a device in its place would hold the reader up, or never end.
    if (info.isDir())
        return fail(QStringLiteral("it is a folder, not a file"));
    if (!info.isFile())
        return fail(info.exists() ? QStringLiteral("it isn't a regular file")
                                  : QStringLiteral("it is a link to a file that isn't there"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    return RunLogFormat::decode(bytes);
}

std::optional<QList<LogEntry>> readLog(const QString &runName, const QDateTime &readingTime, QString *problem)
{
    const std::optional<QString> text = readLogText(runName, problem);
    if (!text)
        return std::nullopt;
    return RunLogFormat::parse(*text, readingTimeOr(readingTime));
}

QList<LogEntry> loadLog(const QString &runName, const QDateTime &readingTime)
{
    return readLog(runName, readingTime).value_or(QList<LogEntry> {});
}

bool saveLog(const QString &runName, const QList<LogEntry> &entries)
{
    QMutexLocker lock(&writeLock());
    const QString path = runLogPath(runName);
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
    const QString path = runLogPath(entry.runName);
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
    // A link in its place is refused, as for the settings: writing through it would change a file elsewhere.
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
#else
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
#endif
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

QSet<QString> sentNumbersOf(const QList<LogEntry> &entries)
{
    QSet<QString> out;
    out.reserve(entries.size());
    for (const LogEntry &e : entries) {
        if (e.countsAsSent())
            out.insert(e.phone);
    }
    return out;
}

std::optional<QSet<QString>> readSentPhones(const QString &runName, QString *problem)
{
    const std::optional<QList<LogEntry>> entries = readLog(runName, {}, problem);
    if (!entries)
        return std::nullopt;
    return sentNumbersOf(*entries);
}

QSet<QString> sentPhones(const QString &runName)
{
    return readSentPhones(runName).value_or(QSet<QString> {});
}
