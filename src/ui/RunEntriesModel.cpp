/*
 * Shows a copied run log as list rows, newest first, by reading the copy from its end.
 * setEntries() replaces the entries, the sending number and the tracker in one model reset, and
 * data() then builds each text on demand through EntryLine and SheetTexts. Between resets only the
 * reply lines change, when the tracker reports new replies.
 */
#include "RunEntriesModel.h"

#include "EntryLine.h"
#include "SheetTexts.h"

#include <QLocale>
#include <ReplyTracker.h>

RunEntriesModel::RunEntriesModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void RunEntriesModel::setEntries(const QList<LogEntry> &entries, ReplyTracker *replies, const QString &senderNumber)
{
    const qsizetype old = m_entries.size();
    beginResetModel();
    m_entries = entries;
    m_sender = senderNumber;
    // The same tracker may be passed again at each call; without this disconnect its signal would
    // be connected twice and syncReplies() would run once per connection.
    if (m_replies)
        disconnect(m_replies, nullptr, this, nullptr);
    m_replies = replies;
    if (m_replies)
        connect(m_replies, &ReplyTracker::repliesChanged, this, &RunEntriesModel::syncReplies);
    // The latest local day is found by comparison, not taken from the last entry. Entries without
    // a valid time are passed over, and the day stays null if none has one.
    m_lastDay = {};
    for (const LogEntry &e : entries) {
        if (e.time.isValid() && (!m_lastDay.isValid() || m_lastDay < e.time.toLocalTime().date()))
            m_lastDay = e.time.toLocalTime().date();
    }
    endResetModel();
    if (old != m_entries.size())
        emit countChanged();
}

void RunEntriesModel::syncReplies()
{
    // An empty list has no first or last index to report.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size() - 1)), { ReplyLineRole });
}

int RunEntriesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant RunEntriesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // With 5 entries, row 0 reads entry 4 and row 4 reads entry 0.
    const LogEntry &e = m_entries.at(m_entries.size() - 1 - index.row());
    const SheetTexts texts;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return e.name;
    case StatusRole:
        return e.status;
    case DetailLineRole:
        return EntryLine::detail(e, m_sender);
    case TimeTextRole: {
        if (!e.time.isValid())
            return QString();
        // Compared in local time, as m_lastDay was computed. If the newest day is 5 May, an entry
        // of 3 May gets its day in front of the time and one of 5 May shows the time alone.
        const QDate day = e.time.toLocalTime().date();
        // A run name's later runs on other days: their entries say the day.
        if (day == m_lastDay)
            return texts.timeOfDay(e.time);
        return QLocale().toString(day, QStringLiteral("d MMM")) + QLatin1Char(' ') + texts.timeOfDay(e.time);
    }
    case SymbolRole:
        return EntryLine::symbol(e, m_sender);
    case ToneRole:
        return EntryLine::tone(e, m_sender);
    case ReplyLineRole:
        return EntryLine::replyLine(e, m_replies);
    default:
        return {};
    }
}

QHash<int, QByteArray> RunEntriesModel::roleNames() const
{
    return {
        { NameRole, "name" },
        { StatusRole, "status" },
        { DetailLineRole, "detailLine" },
        { TimeTextRole, "timeText" },
        { SymbolRole, "symbol" },
        { ToneRole, "tone" },
        { ReplyLineRole, "replyLine" },
    };
}
