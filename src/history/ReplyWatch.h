#pragma once

#include "ReplyScan.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class MessagesDB;
struct LogEntry;

// The looks at who answered, kept up to date between them: the run logs are read once and followed as they
// grow, and the history is asked only about the conversations that got messages above the highest ROWID
// of the last look, so a look costs what changed since the one before, not everything ever sent. Each
// look gives what ReplyScan::of gives on the same logs and history.
//
// What the reader cannot see without reading everything again is read again at the next start: a message
// deleted or changed in place, a chat that took another handle without a message.
//
// One look at a time; the looks may run on any thread, one after the other.
class ReplyWatch
{
public:
    ReplyScan look(MessagesDB &db, const QString &runName, const QString &logsFolder, const QDateTime &readingTime);

private:
    struct Sent
    {
        QString name;
        QDateTime time;
    };
    // Per number: the first text that counts as sent, and the newest (the earliest of equal times).
    struct Texts
    {
        QHash<QString, Sent> first;
        QHash<QString, Sent> newest;
        // Adds the entries in order; the numbers whose newest text changed go into `changed`.
        void add(const QList<LogEntry> &entries, QSet<QString> *changed);
    };
    struct LogFile
    {
        QByteArray identity; // device and inode: a log replaced by a rewrite is another file
        qint64 settled = 0; // bytes taken for good, up to the end of a row
        QByteArray before; // the bytes just before `settled`: a log rewritten in place differs there
        bool quotesOpen = false; // an odd number of quotes up to `settled`
        // Read whole at every look: its rows could read otherwise once more is written (an unreadable time
        // takes the moment of the look; a quote left open may close further on).
        bool whole = false;
        Texts texts;
        // The rows after `settled`, read again at every look until a line end settles them.
        Texts pending;
    };

    // Brings one log up to date; the numbers whose newest text in it may have changed go into `changed`.
    void follow(const QString &path, LogFile &file, const QDateTime &readingTime, QSet<QString> *changed);
    static std::optional<Sent> newestIn(const LogFile &file, const QString &phone);
    // Which of the followed numbers the conversations with messages above the mark belong to.
    QSet<QString> touched(MessagesDB &db, qint64 above);
    std::optional<Replies> answer(MessagesDB &db, const QString &phone, const QDateTime &sent, ReplyScan &scan);
    void forgetHistory();

    QStringList m_order; // the logs in the order ReplyScan reads them
    QHash<QString, LogFile> m_files;
    QHash<QString, Sent> m_newest; // over every log
    QHash<QString, QStringList> m_phonesByHandle;

    // The history as of the last look: the highest ROWID answered for and that message's date.
    qint64 m_mark = -1;
    std::optional<qint64> m_markDate;
    QHash<QString, QHash<qint64, std::optional<Replies>>> m_answers; // by number, then text's time (ms)

    // The answer of the last look, brought up to date number by number.
    QString m_current; // the current run name's log
    bool m_allDirty = true; // every number to be looked at again
    QHash<QString, ReplyScan::Found> m_replies;
    QHash<QString, ReplyScan::Found> m_optOuts;
};
