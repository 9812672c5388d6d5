/*
 * Lists the past runs read from the log folder and holds the entries of the chosen one.
 * refreshTask() and chooseTask() are coroutines: they read files on the worker, then return to
 * update the model, and a counter for each lets only the latest request apply its result. The
 * choice is kept as a log path, not a row, so it survives a refresh that moves rows. Replies,
 * opt-outs and the end of a run trigger a new read while the view is shown. sendAgain() hands a
 * past run's list and name back to the recipients and the run plan.
 */
#include "RunsModel.h"

#include "SheetTexts.h"

#include <AppFolder.h>
#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <RecipientsController.h>
#include <ReplyTracker.h>
#include <RunController.h>
#include <RunName.h>
#include <RunPlan.h>
#include <Runner.h>
#include <qcoro/qcorofuture.h>

namespace {

// The part of a row's bar, from 0 to 1: 12 of 48 gives 0.25. A run with no people gives 0 and
// avoids the division.
double share(int part, int whole)
{
    return whole > 0 ? double(part) / double(whole) : 0.0;
}

QString dateText(const QDateTime &t)
{
    if (!t.isValid())
        return QStringLiteral("No date");
    return QLocale().toString(t.toLocalTime().date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(" \u00B7 ")
        + SheetTexts().timeOfDay(t);
}

} // namespace

RunsModel::RunsModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

RecipientsController *RunsModel::recipients() const
{
    return m_recipients;
}

void RunsModel::setRecipients(RecipientsController *recipients)
{
    if (m_recipients == recipients)
        return;
    m_recipients = recipients;
    emit wiringChanged();
}

RunController *RunsModel::runController() const
{
    return m_runController;
}

void RunsModel::setRunController(RunController *controller)
{
    if (m_runController == controller)
        return;
    m_runController = controller;
    emit wiringChanged();
}

ReplyTracker *RunsModel::replies() const
{
    return m_replies;
}

void RunsModel::setReplies(ReplyTracker *replies)
{
    if (m_replies == replies)
        return;
    // Without this the former tracker would go on causing refreshes of this model.
    if (m_replies)
        disconnect(m_replies, nullptr, this, nullptr);
    m_replies = replies;
    if (m_replies) {
        connect(m_replies, &ReplyTracker::repliesChanged, this, &RunsModel::refreshWhenShown);
        connect(m_replies, &ReplyTracker::optOutsChanged, this, &RunsModel::refreshWhenShown);
    }
    emit wiringChanged();
}

Runner *RunsModel::runner() const
{
    return m_runner;
}

void RunsModel::setRunner(Runner *runner)
{
    if (m_runner == runner)
        return;
    if (m_runner)
        disconnect(m_runner, nullptr, this, nullptr);
    m_runner = runner;
    if (m_runner) {
        // canSendAgain() is false during an active run, so its value can change with the runner's
        // state.
        connect(m_runner, &Runner::stateChanged, this, &RunsModel::canSendAgainChanged);
        // A run that ends has changed its log.
        connect(m_runner, &Runner::stateChanged, this, [this] {
            if (m_runner && !m_runner->isActive())
                refreshWhenShown();
        });
    }
    emit wiringChanged();
    emit canSendAgainChanged();
}

void RunsModel::setSenderNumber(const QString &number)
{
    if (m_sender == number)
        return;
    m_sender = number;
    emit wiringChanged();
}

void RunsModel::setLoading(bool on)
{
    if (m_loading == on)
        return;
    m_loading = on;
    emit loadingChanged();
}

void RunsModel::show()
{
    if (!m_shown) {
        m_shown = true;
        emit shownChanged();
    }
    // Reads again even if the view is already shown, so the call also serves as a reload.
    refresh();
}

void RunsModel::close()
{
    if (!m_shown)
        return;
    m_shown = false;
    emit shownChanged();
}

void RunsModel::refreshWhenShown()
{
    if (m_shown)
        refresh();
}

void RunsModel::refresh()
{
    // The task is not awaited: this returns at the first suspension, and the rows arrive later
    // through the model reset.
    refreshTask();
}

QString RunsModel::followedRunName() const
{
    return m_runner ? m_runner->runName() : QString();
}

QCoro::Task<> RunsModel::refreshTask()
{
    // Taken before the first suspension. If a second refresh starts while this one reads,
    // m_readNumber moves from 1 to 2 and the first sees that its own number is stale.
    const quint64 number = ++m_readNumber;
    setLoading(true);
    // The model may be destroyed while the coroutine is suspended; this tells so without touching
    // a member.
    QPointer<RunsModel> self(this);
    const QString folder = AppFolder::logsFolder();
    // Folder and opt-outs are copied here and captured by value, so the worker never reads the
    // model or the tracker.
    const QList<OptOut> optOuts = m_replies ? m_replies->optOuts().records() : QList<OptOut>();
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    auto read = m_worker.run([folder, optOuts] { return RunSummary::readAll(folder, optOuts); });
    QList<RunSummary> runs = co_await read;
    // self is tested first, because m_readNumber can be read only if the model still exists. A
    // stale read leaves loading on; the newer one turns it off.
    if (!self || number != m_readNumber)
        co_return;

    // The log summaries are supplemented with the tracker's reply count for the run name it
    // follows.
    if (m_replies && !followedRunName().isEmpty())
        RunSummary::noteReplies(runs, followedRunName(), int(m_replies->replies().size()));
    QList<ListInfo> lists;
    if (m_recipients) {
        lists.append(ListInfo { kAllContactsID, kAllContactsName, m_recipients->allContactsCount() });
        lists.append(m_recipients->lists());
        lists.append(m_recipients->spreadsheetLists());
    }
    // Must stay parallel to lists: the index that listIndex() finds among the names is used below
    // to pick the list's id and name.
    QStringList names;
    for (const ListInfo &g : std::as_const(lists))
        names.append(g.name);

    QList<Row> rows;
    rows.reserve(runs.size());
    for (RunSummary &s : runs) {
        // The summary is moved out of s, so everything after this line must read r.run instead.
        Row r { std::move(s), {}, {} };
        if (const auto from = RunSummary::listIndex(r.run.runName, names)) {
            r.listId = lists.at(*from).id;
            r.listName = lists.at(*from).name;
        }
        rows.append(std::move(r));
    }
    const qsizetype old = m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (old != m_rows.size())
        emit countChanged();
    // Sent even when the same run stays chosen, since its caption, problem and log address are
    // taken from the new rows.
    emit chosenChanged();
    emit canSendAgainChanged();
    // Loading covers the list of runs only; the chosen run's entries are still to be read.
    setLoading(false);
    // The chosen run's entries follow its log.
    if (const int chosen = chosenRow(); chosen >= 0)
        co_await chooseTask(chosen);
    else if (!m_chosenPath.isEmpty())
        choose(-1);
}

void RunsModel::choose(int row)
{
    chooseTask(row);
}

// Runs for a click and at the end of each refresh. When the path is unchanged it skips the signals
// but still reads the entries again, which is how new log lines reach the chosen run.
QCoro::Task<> RunsModel::chooseTask(int row)
{
    // Counted before the early return for an empty path, so clearing the choice also discards a
    // read in progress.
    const quint64 number = ++m_chooseNumber;
    // A row out of range, such as the -1 that refreshTask() passes, gives an empty path and clears
    // the choice.
    const QString path = row >= 0 && row < m_rows.size() ? m_rows.at(row).run.path : QString();
    if (path != m_chosenPath) {
        // Looked up before m_chosenPath changes, as chosenRow() would otherwise find the new row
        // and the old one would keep its mark.
        const int before = chosenRow();
        m_chosenPath = path;
        if (before >= 0)
            emit dataChanged(index(before), index(before), { ChosenRole });
        if (row >= 0 && row < m_rows.size())
            emit dataChanged(index(row), index(row), { ChosenRole });
        emit chosenChanged();
        emit canSendAgainChanged();
    }
    if (path.isEmpty()) {
        m_entries.setEntries({}, nullptr, m_sender);
        co_return;
    }
    QPointer<RunsModel> self(this);
    auto read = m_worker.run([path] { return RunSummary::readEntries(path).value_or(QList<LogEntry> {}); });
    const QList<LogEntry> entries = co_await read;
    if (!self || number != m_chooseNumber || path != m_chosenPath)
        co_return;
    // Looked up again, because a refresh during the read may have moved or removed the row passed
    // in.
    const int chosen = chosenRow();
    // Names are compared in canonical form and without regard to case. Only the followed run gets
    // the tracker; other runs would otherwise show replies that belong to another run.
    const bool followed = chosen >= 0 && m_replies
        && RunName::canonical(m_rows.at(chosen).run.runName).toCaseFolded()
            == RunName::canonical(followedRunName()).toCaseFolded();
    m_entries.setEntries(entries, followed ? m_replies.data() : nullptr, m_sender);
}

// Gives -1 when nothing is chosen and also when the chosen log is no longer among the rows; the
// chosen...() getters turn that into an empty text.
int RunsModel::chosenRow() const
{
    if (m_chosenPath.isEmpty())
        return -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).run.path == m_chosenPath)
            return int(i);
    }
    return -1;
}

QString RunsModel::chosenRunName() const
{
    const int row = chosenRow();
    return row >= 0 ? m_rows.at(row).run.runName : QString();
}

QString RunsModel::chosenCaption() const
{
    const int row = chosenRow();
    if (row < 0)
        return {};
    const Row &r = m_rows.at(row);
    const QString date = dateText(r.run.newest);
    return r.listName.isEmpty() ? date
                                : QStringLiteral("From the list ") + r.listName + QStringLiteral(" \u00B7 ") + date;
}

QString RunsModel::chosenProblem() const
{
    const int row = chosenRow();
    return row >= 0 ? m_rows.at(row).run.problem : QString();
}

QString RunsModel::chosenLogFileUrl() const
{
    const int row = chosenRow();
    return row >= 0 ? QUrl::fromLocalFile(m_rows.at(row).run.path).toString() : QString();
}

// Needs a chosen run whose log was read without a problem, both controllers, and no active run. A
// missing runner counts as not active.
bool RunsModel::canSendAgain() const
{
    const int row = chosenRow();
    return row >= 0 && m_rows.at(row).run.problem.isEmpty() && m_recipients && m_runController
        && !(m_runner && m_runner->isActive());
}

QList<RunSummary> RunsModel::summaries() const
{
    QList<RunSummary> out;
    out.reserve(m_rows.size());
    for (const Row &r : m_rows)
        out.append(r.run);
    return out;
}

void RunsModel::sendAgain()
{
    if (!canSendAgain())
        return;
    // A copy, so the name and list id stay valid even if the calls below lead to new rows.
    const Row r = m_rows.at(chosenRow());
    // A run name the user typed tells no list: the chosen one stays.
    if (!r.listId.isEmpty())
        m_recipients->selectList(r.listId);
    // Comes after selectList(), so that the recipients are loaded for the run's own list.
    useRunName(r.run.runName);
    close();
}

// Uses the run controller and the recipients without testing them; sendAgain() has done so through
// canSendAgain().
void RunsModel::useRunName(const QString &runName)
{
    m_runController->plan().setRunName(runName);
    // Read under that name, so the people it already sent show as such.
    m_recipients->loadRecipients();
}

QString RunsModel::countsText(const RunSummary &run)
{
    return QStringLiteral("%1 sent \u00B7 %2 not confirmed \u00B7 %3 failed \u00B7 %4 skipped")
        .arg(run.sent)
        .arg(run.unconfirmed)
        .arg(run.failed)
        .arg(run.skipped);
}

QString RunsModel::repliesText(const RunSummary &run)
{
    const QString stop = QStringLiteral("%1 asked to stop").arg(run.optedOut);
    // An unset count differs from zero: unset reads "Replies not looked for", while a count of 0
    // reads "0 replied".
    if (!run.replied)
        return QStringLiteral("Replies not looked for \u00B7 ") + stop;
    return QStringLiteral("%1 replied \u00B7 ").arg(*run.replied) + stop;
}

int RunsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RunsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &r = m_rows.at(index.row());
    const RunSummary &s = r.run;
    switch (role) {
    case Qt::DisplayRole:
    case RunNameRole:
        return s.runName;
    case ListNameRole:
        return r.listName;
    case DateTextRole:
        return dateText(s.newest);
    case CountsTextRole:
        return countsText(s);
    case RepliesTextRole:
        return repliesText(s);
    case ProblemRole:
        return s.problem;
    case SentShareRole:
        // The four shares divide by the same people(), so they are on one scale.
        return share(s.sent, s.people());
    case UnconfirmedShareRole:
        return share(s.unconfirmed, s.people());
    case FailedShareRole:
        return share(s.failed, s.people());
    case SkippedShareRole:
        return share(s.skipped, s.people());
    case ChosenRole:
        // Computed from the path at each read, so chooseTask() has to report ChosenRole for both
        // the old and the new row.
        return s.path == m_chosenPath;
    default:
        return {};
    }
}

QHash<int, QByteArray> RunsModel::roleNames() const
{
    return {
        { RunNameRole, "runName" },
        { ListNameRole, "listName" },
        { DateTextRole, "dateText" },
        { CountsTextRole, "countsText" },
        { RepliesTextRole, "repliesText" },
        { ProblemRole, "problem" },
        { SentShareRole, "sentShare" },
        { UnconfirmedShareRole, "unconfirmedShare" },
        { FailedShareRole, "failedShare" },
        { SkippedShareRole, "skippedShare" },
        { ChosenRole, "chosen" },
    };
}
