/*
 * Shows a runner's log as a list with the newest entry on top. m_entries is a copy kept in log
 * order, and the reversal happens only when a row is computed: row = size - 1 - log index. The
 * runner's signals lead to a full comparison, a single-row update or a repaint, while the sender
 * number and the reply tracker only change how existing rows read. Views hear of each change
 * through the model signals, so the copy must change in step with them.
 */
#include "ActivityListModel.h"

#include "EntryLine.h"
#include "SheetTexts.h"

#include <ReplyTracker.h>
#include <Runner.h>

ActivityListModel::ActivityListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void ActivityListModel::setRunner(Runner *runner)
{
    if (m_runner == runner)
        return;
    // Drops every connection from the old runner to this model, so its later signals cannot alter
    // rows that now show another log.
    if (m_runner)
        disconnect(m_runner, nullptr, this, nullptr);
    m_runner = runner;
    if (m_runner) {
        connect(m_runner, &Runner::logChanged, this, &ActivityListModel::syncLog);
        connect(m_runner, &Runner::logEntryChanged, this, &ActivityListModel::syncEntry);
        // At the end, texts still without a verdict stop being checked.
        connect(m_runner, &Runner::stateChanged, this, &ActivityListModel::syncAll);
        connect(m_runner, &QObject::destroyed, this, &ActivityListModel::syncLog);
    }
    syncLog();
    emit runnerChanged();
}

void ActivityListModel::setSenderNumber(const QString &number)
{
    if (m_sender == number)
        return;
    m_sender = number;
    emit senderNumberChanged();
    // No roles are named, so views reread them all: the detail line, symbol and tone each depend
    // on the sender number.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size() - 1)));
}

// An unconfirmed entry counts as being checked only while the run is active, and only if it is the
// last log entry while the runner has a current item, or is listed as pending. The answer can
// therefore change without the entry changing, which is why a state change repaints all rows.
bool ActivityListModel::checking(const LogEntry &e) const
{
    if (!m_runner || !m_runner->isActive() || !e.unconfirmed())
        return false;
    if (m_runner->hasCurrent() && !m_runner->log().isEmpty() && m_runner->log().constLast().id == e.id)
        return true;
    for (const Pending &p : m_runner->pending()) {
        if (p.entryID == e.id)
            return true;
    }
    return false;
}

void ActivityListModel::syncAll()
{
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size() - 1)));
}

ReplyTracker *ActivityListModel::replies() const
{
    return m_replies;
}

void ActivityListModel::setReplies(ReplyTracker *replies)
{
    if (m_replies == replies)
        return;
    if (m_replies)
        disconnect(m_replies, nullptr, this, nullptr);
    m_replies = replies;
    if (m_replies)
        connect(m_replies, &ReplyTracker::repliesChanged, this, &ActivityListModel::syncReplies);
    // Reply lines already shown came from the previous tracker, so they are reread even if the new
    // one never signals.
    syncReplies();
    emit repliesChanged();
}

void ActivityListModel::syncReplies()
{
    // Only the reply lines move; the rows stay.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size() - 1)), { ReplyLineRole });
}

void ActivityListModel::syncLog()
{
    // Without a runner the log counts as empty, so entries left from an earlier one are cleared by
    // the reset below.
    const QList<LogEntry> log = m_runner ? m_runner->log() : QList<LogEntry>();
    const qsizetype old = m_entries.size();

    // Compares ids only: the old entries must form the start of the new log for rows to be kept. A
    // shorter log or one differing id leads to the reset, where views lose their selection and
    // scroll position.
    bool sameStart = log.size() >= old;
    for (qsizetype i = 0; sameStart && i < old; ++i)
        sameStart = log.at(i).id == m_entries.at(i).id;

    if (sameStart) {
        // The usual case during a run: entries appended at the end of the log appear at the top.
        for (qsizetype i = 0; i < old; ++i) {
            if (log.at(i) != m_entries.at(i)) {
                m_entries.replace(i, log.at(i));
                // Uses the old size, since the new rows are not inserted yet: with 3 old entries,
                // log index 0 is row 2.
                const QModelIndex row = index(int(old - 1 - i));
                emit dataChanged(row, row);
            }
        }
        if (log.size() > old) {
            // Growing from 3 to 5 entries inserts rows 0 to 1 and pushes the old ones down. The
            // copy is assigned between the begin and end calls, as views expect the row count to
            // change there.
            beginInsertRows(QModelIndex(), 0, int(log.size() - old - 1));
            m_entries = log;
            endInsertRows();
            emit countChanged();
        }
        return;
    }

    // A log reloaded for another run name: a different set of entries.
    beginResetModel();
    m_entries = log;
    endResetModel();
    if (m_entries.size() != old)
        emit countChanged();
}

void ActivityListModel::syncEntry(int logIndex)
{
    if (!m_runner || logIndex < 0 || logIndex >= m_runner->log().size())
        return;
    // With different sizes the copy has missed a change to the log, and the index would point to
    // the wrong row or past the end; the full comparison covers this entry too.
    if (m_entries.size() != m_runner->log().size()) {
        syncLog();
        return;
    }
    // The engine replaces a settled entry by a new one (with a new id) at the same place: the row stays.
    m_entries.replace(logIndex, m_runner->log().at(logIndex));
    const QModelIndex row = index(int(m_entries.size() - 1 - logIndex));
    emit dataChanged(row, row);
}

int ActivityListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ActivityListModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes that are invalid or beyond the current rows, which at() below must not be
    // given.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Row 0 is the last log entry: with 5 entries, row 0 reads index 4 and row 4 reads index 0.
    const LogEntry &e = m_entries.at(m_entries.size() - 1 - index.row());
    const SheetTexts texts;
    switch (role) {
    case EntryIdRole:
        return QString::number(e.id);
    case Qt::DisplayRole:
    case NameRole:
        return e.name;
    case StatusRole:
        return e.status;
    case ServiceRole:
        return e.service;
    case DetailRole:
        return e.detail;
    case TimeRole:
        return e.time;
    case DetailLineRole:
        // A verdict takes a few seconds to come: no warning before it has had the chance.
        if (checking(e))
            return texts.detailLine(QStringLiteral("Checking\u2026"), e.service, QString());
        return EntryLine::detail(e, m_sender);
    case TimeTextRole:
        return texts.timeOfDay(e.time);
    case SymbolRole:
        // The symbol and tone make the same check as the detail line, so a row still being checked
        // looks neutral in all three.
        if (checking(e))
            return QStringLiteral("clock");
        return EntryLine::symbol(e, m_sender);
    case ToneRole:
        if (checking(e))
            return QStringLiteral("neutral");
        return EntryLine::tone(e, m_sender);
    case ReplyLineRole:
        return EntryLine::replyLine(e, m_replies);
    default:
        return {};
    }
}

QHash<int, QByteArray> ActivityListModel::roleNames() const
{
    return {
        { EntryIdRole, "entryId" },
        { NameRole, "name" },
        { StatusRole, "status" },
        { ServiceRole, "service" },
        { DetailRole, "detail" },
        { TimeRole, "time" },
        { DetailLineRole, "detailLine" },
        { TimeTextRole, "timeText" },
        { SymbolRole, "symbol" },
        { ToneRole, "tone" },
        { ReplyLineRole, "replyLine" },
    };
}
