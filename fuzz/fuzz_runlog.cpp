// The run-log reader meets whatever a crash, a power cut or a hand edit left in a log file. Reading never
// crashes; a line appended after any such leftover reads back intact with every complete entry before it;
// every entry survives being written and read, and so does a whole log once read; and no run name makes a
// file name that leaves the folder.
#include "FuzzCheck.h"

#include <LogEntry.h>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <RunLog.h>
#include <cstdint>

namespace {

bool sameTexts(const LogEntry &a, const LogEntry &b)
{
    return a.runName == b.runName && a.name == b.name && a.phone == b.phone && a.service == b.service && a.line == b.line
        && a.status == b.status && a.detail == b.detail;
}

bool sameFields(const LogEntry &a, const LogEntry &b)
{
    return a.time == b.time && sameTexts(a, b);
}

const QDateTime &readingTime()
{
    static const QDateTime t(QDate(2025, 3, 14), QTime(9, 26, 53), QTimeZone::utc());
    return t;
}

void checkAppendAfter(const QByteArray &existing)
{
    const QString before = RunLogFormat::decode(existing);
    if (RunLogFormat::parseRows(before).isEmpty())
        return; // empty files are not appended to (a fresh header comes first)
    LogEntry e;
    e.time = readingTime().addSecs(3600);
    e.runName = QStringLiteral("Spring, \"party\"");
    e.name = QStringLiteral("Ann \"A\"\nLee");
    e.phone = QStringLiteral("+15551234567");
    e.service = QStringLiteral("iMessage");
    e.line = QStringLiteral("+15559876543");
    e.status = QStringLiteral("sent");
    e.detail = QStringLiteral("a,b\r\n\"c\"");

    // What appending does to a file whose end a crash may have cut: only whole characters survive.
    QByteArray kept = existing;
    for (qsizetype back = 1; back <= 4 && back <= kept.size(); ++back) {
        const uchar b = uchar(kept.at(kept.size() - back));
        if ((b & 0xC0) == 0x80)
            continue;
        // As the writer judges a lead byte: one that leads nothing (0xF8 and up) is never cut.
        const int need = (b & 0x80) == 0 ? 1
            : (b & 0xE0) == 0xC0         ? 2
            : (b & 0xF0) == 0xE0         ? 3
            : (b & 0xF8) == 0xF0         ? 4
                                         : 0;
        if (need > back)
            kept.chop(back);
        break;
    }
    const QByteArray joined = kept + RunLogFormat::separatorAfter(kept) + RunLogFormat::line(e).toUtf8();
    const QString after = RunLogFormat::decode(joined);
    const QList<LogEntry> old = RunLogFormat::parse(before, readingTime());
    const QList<LogEntry> now = RunLogFormat::parse(after, readingTime());
    FUZZ_CHECK(!now.isEmpty() && sameFields(now.last(), e));
    FUZZ_CHECK(now.size() == old.size() + 1);
    // Every entry but a cut-off last one stays exactly as it was.
    for (qsizetype i = 0; i + 1 < old.size(); ++i)
        FUZZ_CHECK(sameFields(old.at(i), now.at(i)));
}

void checkRoundTrip(const QByteArray &bytes)
{
    QList<QByteArray> parts = bytes.split('\x01');
    while (parts.size() < 8)
        parts.append(QByteArray());
    LogEntry e;
    e.time = readingTime();
    e.runName = QString::fromUtf8(parts.at(0));
    e.name = QString::fromUtf8(parts.at(1));
    e.phone = QString::fromUtf8(parts.at(2));
    e.service = QString::fromUtf8(parts.at(3));
    e.line = QString::fromUtf8(parts.at(4));
    e.status = QString::fromUtf8(parts.at(5));
    e.detail = QString::fromUtf8(parts.at(6));
    const QString text = RunLogFormat::header() + QLatin1Char('\n') + RunLogFormat::line(e);
    const QList<LogEntry> back = RunLogFormat::parse(text, readingTime().addDays(1));
    FUZZ_CHECK(back.size() == 1 && sameFields(back.first(), e));

    const QString name = RunLogFormat::fileName(e.runName);
    FUZZ_CHECK(name.endsWith(QLatin1String(".csv")) && name.size() > 4);
    FUZZ_CHECK(name.toUtf8().size() <= 255);
    FUZZ_CHECK(!name.startsWith(QLatin1Char('-')) && !name.startsWith(QLatin1Char('.')));
    const QString stem = name.chopped(4);
    for (const char32_t c : stem.toUcs4())
        FUZZ_CHECK(c != U'/' && c != U'\\' && c != U'.' && c != 0 && c != U'\n');
    FUZZ_CHECK(RunLogFormat::fileName(e.runName) == name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        const QString text = RunLogFormat::decode(bytes);
        const QList<QStringList> rows = RunLogFormat::parseRows(text);
        const QList<LogEntry> entries = RunLogFormat::parse(text, readingTime());
        FUZZ_CHECK(entries.size() <= qMax<qsizetype>(0, rows.size() - 1));
        // Rewritten as the engine rewrites a log it read, every entry reads back as it was, whatever text a hand
        // edit or a crash left in it (the times are held to their written form below).
        QString rewritten = RunLogFormat::header() + QLatin1Char('\n');
        for (const LogEntry &e : entries)
            rewritten += RunLogFormat::line(e);
        const QList<LogEntry> again = RunLogFormat::parse(rewritten, readingTime());
        FUZZ_CHECK(again.size() == entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            FUZZ_CHECK(sameTexts(again.at(i), entries.at(i)));
        for (const LogEntry &e : entries) {
            FUZZ_CHECK(e.time.isValid());
            // A time that reads must come out the same when written again, unless the zone's offset then
            // had seconds (local mean time before about 1900), which the written form cannot carry.
            static const QTimeZone zone = QTimeZone::systemTimeZone();
            if (e.time.toTimeZone(zone).offsetFromUtc() % 60 != 0)
                continue;
            const QDateTime t = RunLogFormat::parseTime(RunLogFormat::formatTime(e.time));
            FUZZ_CHECK(t == e.time);
        }
        for (const QStringList &row : rows) {
            if (!row.isEmpty())
                RunLogFormat::parseTime(row.first());
        }
    }
    checkAppendAfter(bytes);
    checkRoundTrip(bytes);
    return 0;
}
