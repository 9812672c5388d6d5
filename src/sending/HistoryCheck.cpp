#include "HistoryCheck.h"

#include "SendingLog.h"

#include <HistoryTime.h>
#include <MessagesDB.h>
#include <QHash>
#include <RunLog.h>
#include <ScriptRunner.h>
#include <chrono>
#include <memory>

namespace {

// An entry's time is when its outcome was written, which can be a verification wait after the text went out.
constexpr qint64 kLookBack = HistoryTime::kLookBackDate;
// How long after its entry's time a text can still reach the history: as long as Messages may keep its
// script waiting before it records the text.
constexpr qint64 kAnswerLimit = std::chrono::nanoseconds(ScriptRunner::kAnswerLimit).count();

// Whether a record's service is the one an entry's text went on. The newest record can be an earlier send's:
// the iMessage error of a text whose SMS fallback is not in the history yet must not fail the fallback.
bool sameService(const QString &entryService, const QString &recordService)
{
    const auto kind = [](const QString &s) {
        return s.startsWith(QLatin1String("SMS"), Qt::CaseInsensitive) ? QStringLiteral("sms") : s.toLower();
    };
    return !recordService.isEmpty() && kind(entryService) == kind(recordService);
}

// The entry as its record settles it: a new line (a fresh identifier) for the same person and time.
LogEntry settled(const LogEntry &e, const SentRecord &record, EntryStatus status, const QString &detail)
{
    LogEntry out;
    out.time = e.time;
    out.runName = e.runName;
    out.name = e.name;
    out.phone = e.phone;
    out.service = record.service.isEmpty() ? e.service : record.service;
    out.line = record.line;
    out.mark = e.mark;
    out.setStatus(status);
    out.detail = detail;
    return out;
}

void noteReadError(const char *what, const DBError &e)
{
    // Messages holds its history locked for moments at a time; anything else is worth a line.
    if (e.busy())
        qCDebug(lcSending, "%s: %s", what, qUtf8Printable(e.description()));
    else
        qCWarning(lcSending, "%s: %s", what, qUtf8Printable(e.description()));
}

} // namespace

std::optional<QList<std::optional<SentRecord>>> HistoryCheck::sentRecords(const QList<Question> &questions)
{
    std::unique_ptr<MessagesDB> reader;
    try {
        reader = std::make_unique<MessagesDB>();
    } catch (const DBError &e) {
        noteReadError("checking sends", e);
        return std::nullopt;
    }
    QList<std::optional<SentRecord>> out;
    out.reserve(questions.size());
    for (const Question &q : questions) {
        try {
            out.append(reader->sentRecord(q.phone, q.since, q.above, q.upTo));
        } catch (const DBError &e) {
            noteReadError("checking a send", e);
            out.append(std::nullopt);
        }
    }
    return out;
}

qint64 HistoryCheck::mark()
{
    try {
        MessagesDB reader;
        return reader.highestMessage();
    } catch (const DBError &e) {
        noteReadError("marking a send", e);
        return -1;
    }
}

QSet<QString> HistoryCheck::LogCheck::sentPhones() const
{
    return sentNumbersOf(entries);
}

HistoryCheck::LogCheck HistoryCheck::readLogCheck(const QString &runName, const QDateTime &readingTime)
{
    LogCheck check;
    std::optional<QList<LogEntry>> read = readLog(runName, readingTime, &check.problem);
    if (!read) {
        // Nothing is sent under the name meanwhile, and the file is never rewritten from what did not read.
        qCWarning(lcSending, "%s", qUtf8Printable(check.problem));
        check.readable = false;
        return check;
    }
    check.entries = std::move(*read);
    return check;
}

HistoryCheck::LogCheck HistoryCheck::checkLog(const QString &runName, const QDateTime &readingTime)
{
    LogCheck check = readLogCheck(runName, readingTime);
    if (!check.readable)
        return check;

    bool allSent = true;
    for (qsizetype i = 0; allSent && i < check.entries.size(); ++i)
        allSent = check.entries.at(i).is(EntryStatus::Sent);
    if (allSent)
        return check;
    std::unique_ptr<MessagesDB> reader;
    try {
        reader = std::make_unique<MessagesDB>();
    } catch (const DBError &e) {
        // Without the history there is nothing to check against; the window says so on its own.
        qCDebug(lcSending, "reconciling \"%s\": %s", qUtf8Printable(runName), qUtf8Printable(e.description()));
        return check;
    }
    // Per person, their latest entry so far: the text handed over before the entry looked at; and the mark
    // of each entry's next one to the same person, which bounds where its record can lie.
    QHash<QString, qsizetype> handedOverBefore;
    QList<qint64> nextMark(check.entries.size(), -1);
    {
        QHash<QString, qint64> markAfter;
        for (qsizetype i = check.entries.size() - 1; i >= 0; --i) {
            const LogEntry &e = check.entries.at(i);
            nextMark[i] = markAfter.value(e.phone, -1);
            if (e.mark >= 0)
                markAfter.insert(e.phone, e.mark);
        }
    }
    for (qsizetype i = 0; i < check.entries.size(); ++i) {
        const LogEntry e = check.entries.at(i);
        const qsizetype earlier = handedOverBefore.value(e.phone, -1);
        handedOverBefore.insert(e.phone, i);
        if (e.is(EntryStatus::Sent))
            continue;
        const qint64 at = HistoryTime::fromDateTime(e.time);
        const bool marked = e.mark >= 0;
        std::optional<SentRecord> record;
        // With marks, whether the earlier text to the person has its own record before this one's mark: then
        // the record after the mark is not the earlier text's.
        bool earlierSettled = false;
        try {
            record = reader->sentRecord(e.phone, at - kLookBack, e.mark, marked ? nextMark.at(i) : -1);
            if (record && marked && earlier >= 0 && check.entries.at(earlier).mark >= 0)
                earlierSettled = reader->sentRecord(e.phone, 0, check.entries.at(earlier).mark, e.mark).has_value();
        } catch (const DBError &error) {
            noteReadError("reconciling an entry", error);
            continue;
        }
        if (!record)
            continue;
        if (record->error != 0) {
            // A text left unconfirmed by a quit or a crash that Messages then failed reached nobody: as
            // Failed the next run sends it again, with its SMS fallback. An entry already Failed keeps its
            // own detail.
            if (!e.is(EntryStatus::SentUnverified) || !sameService(e.service, record->service))
                continue;
            // An earlier text to the person whose record could fall where this one's is looked for: the
            // failed record may be that text's, this one still on its way (a crash while Messages took it),
            // and failing it would text them twice. It stays unconfirmed.
            if (earlier >= 0 && !earlierSettled
                && HistoryTime::fromDateTime(check.entries.at(earlier).time) + kAnswerLimit >= at - kLookBack)
                continue;
            check.entries.replace(i, settled(e, *record, EntryStatus::Failed, record->errorDetail()));
            check.upgraded = true;
            continue;
        }
        if (!record->sent && !record->delivered)
            continue;
        check.entries.replace(i, settled(e, *record, EntryStatus::Sent, QString()));
        check.upgraded = true;
    }
    return check;
}
