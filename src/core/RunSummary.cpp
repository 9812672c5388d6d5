/*
 * Condenses run logs into one summary each and ties opt-outs to the run they answered. readAll()
 * passes each CSV log through readEntries() and of(), gathering the sent times of the opted-out
 * numbers on the way. Opt-outs are credited only once the logs are all read, because a number's
 * newest text may lie in any of them. Sorting comes last, since the gathered texts refer to runs
 * by position. noteReplies() and listIndex() work from names alone.
 */
#include "RunSummary.h"

#include "RunLog.h"
#include "RunName.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// The values index the four-element count arrays in of(), so a further outcome needs those arrays
// widened.
enum class Outcome { Sent, Unconfirmed, Failed, Skipped };

Outcome outcomeOf(const LogEntry &e)
{
    if (e.countsAsSent())
        return e.unconfirmed() ? Outcome::Unconfirmed : Outcome::Sent;
    return e.is(EntryStatus::Skipped) ? Outcome::Skipped : Outcome::Failed;
}

bool countsAsSent(Outcome o)
{
    return o == Outcome::Sent || o == Outcome::Unconfirmed;
}

// A text is looked for from two minutes before its entry's time (the entry is written once the outcome is
// known), as the replies to it are.
constexpr qint64 kTextBeforeEntryMs = 2 * 60 * 1000;

// The name a log goes by when none of its entries tells: its file name, without the hash that tells names
// of one readable form apart.
QString nameOfFile(const QString &path)
{
    const QString base = QFileInfo(path).completeBaseName();
    const qsizetype hash = base.lastIndexOf(QLatin1Char('~'));
    // Cuts at the last '~', so "Team~1a2b.csv" gives "Team"; a '~' in first place is kept, as
    // cutting there would leave an empty name.
    return hash > 0 ? base.left(hash) : base;
}

QString foldedName(const QString &runName)
{
    return RunName::canonical(runName).toCaseFolded();
}

} // namespace

std::optional<QList<LogEntry>> RunSummary::readEntries(const QString &path, QString *problem)
{
    QString reason;
    const std::optional<QString> text = RunLogFormat::readFile(path, &reason);
    if (!text) {
        if (problem)
            *problem = QStringLiteral("This log can't be read: ") + reason + QLatin1Char('.');
        return std::nullopt;
    }
    return RunLogFormat::parse(*text, QDateTime());
}

RunSummary RunSummary::of(const QString &path, const QList<LogEntry> &entries)
{
    RunSummary s;
    s.path = path;
    s.runName
        = entries.isEmpty() || entries.constFirst().runName.isEmpty() ? nameOfFile(path) : entries.constFirst().runName;
    QHash<QString, Outcome> byPerson;
    byPerson.reserve(entries.size());
    int withoutNumber[4] = { 0, 0, 0, 0 };
    for (const LogEntry &e : entries) {
        if (e.time.isValid() && (!s.newest.isValid() || s.newest < e.time))
            s.newest = e.time;
        const Outcome o = outcomeOf(e);
        if (e.phone.isEmpty()) {
            ++withoutNumber[int(o)];
            continue;
        }
        const auto known = byPerson.find(e.phone);
        // The order of the entries decides, not their times: Failed, Sent, Skipped ends as Sent,
        // Failed then Skipped as Skipped, and Unconfirmed then Sent as Sent.
        if (known == byPerson.end())
            byPerson.insert(e.phone, o);
        else if (countsAsSent(o) || !countsAsSent(*known))
            *known = o;
    }
    int counts[4] = { withoutNumber[0], withoutNumber[1], withoutNumber[2], withoutNumber[3] };
    for (const Outcome o : std::as_const(byPerson))
        ++counts[int(o)];
    s.sent = counts[int(Outcome::Sent)];
    s.unconfirmed = counts[int(Outcome::Unconfirmed)];
    s.failed = counts[int(Outcome::Failed)];
    s.skipped = counts[int(Outcome::Skipped)];
    return s;
}

QList<RunSummary> RunSummary::readAll(const QString &logsFolder, const QList<OptOut> &optOuts)
{
    const QDir dir(logsFolder);
    const QStringList names = dir.entryList({ QStringLiteral("*.csv") }, QDir::Files | QDir::System, QDir::Name);
    QList<RunSummary> runs;
    runs.reserve(names.size());
    // Per number, every text of every run that counts as sent: when, and in which run.
    struct Text
    {
        qint64 ms;
        qsizetype run;
    };
    // Only the numbers that opted out: the texts of everybody else are never asked for.
    QHash<QString, QList<Text>> texts;
    for (const OptOut &o : optOuts)
        texts.insert(o.phone, {});
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        QString problem;
        const std::optional<QList<LogEntry>> entries = readEntries(path, &problem);
        // A log that can't be read still gets a summary, with zero counts and the name taken from
        // its file, so that its problem can be shown.
        RunSummary s = of(path, entries.value_or(QList<LogEntry> {}));
        if (!entries)
            s.problem = problem;
        else if (entries->isEmpty() && QFileInfo(path).size() > RunLogFormat::header().size() + 2)
            s.problem = QStringLiteral("This log holds no entry Parlane can read.");
        for (const LogEntry &e : entries ? *entries : QList<LogEntry>()) {
            if (!e.countsAsSent() || !e.time.isValid())
                continue;
            // runs.size() is the position this log's summary is about to take, so this loop must
            // run before the append below.
            if (const auto wanted = texts.find(e.phone); wanted != texts.end())
                wanted->append(Text { e.time.toMSecsSinceEpoch(), runs.size() });
        }
        runs.append(std::move(s));
    }

    // Sets, so a number with several opt-out records counts once in a run.
    QList<QSet<QString>> optedOut(runs.size());
    for (const OptOut &o : optOuts) {
        const auto found = texts.constFind(o.phone);
        if (found == texts.cend() || !o.replyTime.isValid())
            continue;
        const qint64 reply = o.replyTime.toMSecsSinceEpoch();
        const Text *answered = nullptr;
        for (const Text &t : *found) {
            // An entry written at 12:03 may be answered by a reply at 12:01:30, since its text is
            // looked for from 12:01; an entry at 12:04 may not. Of two texts with the same time,
            // the one read first stays.
            if (t.ms - kTextBeforeEntryMs <= reply && (!answered || answered->ms < t.ms))
                answered = &t;
        }
        if (answered)
            optedOut[answered->run].insert(o.phone);
    }
    // Must precede the sort, while positions in optedOut and runs still agree.
    for (qsizetype i = 0; i < runs.size(); ++i)
        runs[i].optedOut = int(optedOut.at(i).size());

    std::stable_sort(runs.begin(), runs.end(), [](const RunSummary &a, const RunSummary &b) {
        if (a.newest.isValid() != b.newest.isValid())
            return a.newest.isValid();
        // Two logs without a readable time compare equal here and go on to the names.
        if (a.newest != b.newest)
            return a.newest > b.newest;
        return a.runName.localeAwareCompare(b.runName) < 0;
    });
    return runs;
}

void RunSummary::noteReplies(QList<RunSummary> &runs, const QString &runName, int replied)
{
    const QString wanted = foldedName(runName);
    for (RunSummary &s : runs) {
        // No stop at the first match: logs whose names fold alike all get the count.
        if (foldedName(s.runName) == wanted)
            s.replied = replied;
    }
}

std::optional<qsizetype> RunSummary::listIndex(const QString &runName, const QStringList &listNames)
{
    // The proposed form: the list's name, a space and the date as yyyy-MM-dd.
    constexpr qsizetype kDateLength = 10;
    std::optional<qsizetype> best;
    for (qsizetype i = 0; i < listNames.size(); ++i) {
        const QString &name = listNames.at(i);
        // The length test comes first and keeps at() in range: "Choir 2024-05-01" has 16
        // characters, 5 for the list, 1 for the space and 10 for the date.
        if (runName.size() != name.size() + 1 + kDateLength || !runName.startsWith(name)
            || runName.at(name.size()) != QLatin1Char(' '))
            continue;
        // The date must exist in the calendar: "Choir 2024-02-30" is no proposed name.
        if (!QDate::fromString(runName.right(kDateLength), QStringLiteral("yyyy-MM-dd")).isValid())
            continue;
        // The comparison is strict, so among lists of the same name the first index stays.
        if (!best || listNames.at(*best).size() < name.size())
            best = i;
    }
    return best;
}
