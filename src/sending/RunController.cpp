#include "RunController.h"

#include "OptOutCheck.h"
#include "RunSource.h"
#include "Runner.h"

#include <Composer.h>
#include <HistoryAccess.h>
#include <HistoryLine.h>
#include <NextTurn.h>
#include <QPointer>
#include <Settings.h>
#include <Templates.h>

RunController::RunController(Settings &settings, Composer &composer, HistoryAccess &history, Runner &runner,
    RunSource &source, const OptOutCheck *optOuts, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_composer(composer)
    , m_history(history)
    , m_runner(runner)
    , m_source(source)
    , m_optOuts(optOuts)
{
    // The verdicts that come in after the end (a late record, a reconcile) move the counts.
    connect(&m_runner, &Runner::stateChanged, this, &RunController::endLineChanged);
    connect(&m_runner, &Runner::logChanged, this, &RunController::endLineChanged);
    connect(&m_runner, &Runner::runNameChanged, this, &RunController::endLineChanged);
    connect(&plan(), &RunPlan::stageChanged, this, &RunController::endLineChanged);
    connect(&plan(), &RunPlan::confirmingChanged, this, &RunController::confirmingRunChanged);
}

RunPlan &RunController::plan() const
{
    return m_runner.plan();
}

QString RunController::endLine() const
{
    if (m_runner.state() != Runner::State::done || m_runner.stopRequested() || !plan().holdsLastRun())
        return {};
    // Each person the run went through left one entry, in order, at the end of the run name's log.
    const QList<LogEntry> &log = m_runner.log();
    // The log is being read again (another list, then this one): the engine's own sentence until it is.
    if (log.size() < m_runner.done())
        return {};
    const qsizetype first = std::max<qsizetype>(0, log.size() - m_runner.done());
    const QString sender = m_settings.config().senderNumber;
    int sent = 0, unconfirmed = 0, otherLine = 0, failed = 0, skipped = 0;
    for (qsizetype i = first; i < log.size(); ++i) {
        const LogEntry &e = log.at(i);
        if (e.countsAsSent()) {
            ++sent;
            unconfirmed += e.is(EntryStatus::SentUnverified) ? 1 : 0;
            otherLine += HistoryLine::isOtherNumber(e.line, sender) ? 1 : 0;
        } else if (e.is(EntryStatus::Skipped)) {
            ++skipped;
        } else {
            ++failed;
        }
    }
    QStringList parts { QStringLiteral("%1 sent").arg(sent) };
    if (unconfirmed > 0)
        parts.append(QStringLiteral("%1 not confirmed").arg(unconfirmed));
    if (otherLine > 0)
        parts.append(QStringLiteral("%1 from your other line").arg(otherLine));
    if (failed > 0)
        parts.append(QStringLiteral("%1 failed").arg(failed));
    if (skipped > 0)
        parts.append(QStringLiteral("%1 skipped").arg(skipped));
    return QStringLiteral("Finished: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

bool RunController::confirmingRun() const
{
    return plan().confirming();
}

void RunController::setConfirmingRun(bool on)
{
    plan().setConfirming(on);
}

std::optional<QString> RunController::preflight() const
{
    const AppConfig &config = m_settings.config();
    const qsizetype selected = m_source.selectionCount();
    if (!config.selectedListId)
        return QStringLiteral("Choose a list first.");
    if (config.senderNumber.isEmpty())
        return QStringLiteral("Choose the number you send from.");
    if (m_history.status() == HistoryAccess::Status::UnknownForm)
        return m_history.historyError();
    if (!m_history.readable())
        return QStringLiteral("Turn on Full Disk Access for Parlane first, so it can check which line each text uses.");
    if (m_source.loading())
        return QStringLiteral("The list is still loading. Send again once its people are shown.");
    // Under another run name the list is read again before the run starts, and checked then.
    if (m_source.marksCurrent() && !m_source.runLogProblem().isEmpty())
        return m_source.runLogProblem();
    if (versions(m_composer.templateText()).isEmpty())
        return QStringLiteral("The message is empty.");
    if (selected == 0)
        return QStringLiteral("Select at least one person.");
    if (m_optOuts) {
        for (const Item &item : m_source.checkedItems()) {
            if (m_optOuts->askedNotToBeTexted(item.phone))
                return item.name + QStringLiteral(" asked not to be texted. Uncheck them, then send again.");
        }
    }
    if (selected > config.maxPerRun)
        return QStringLiteral("You've selected %1 people, and one run sends at most %2. Uncheck some, or send the "
                              "rest in a second run with the same run name.")
            .arg(selected)
            .arg(config.maxPerRun);
    if (m_optOuts && !m_optOuts->ready())
        return QStringLiteral("Parlane is still reading who asked not to be texted. Send again in a moment.");
    return std::nullopt;
}

void RunController::requestSend()
{
    if (m_runner.isActive())
        return;
    if (m_settings.config().termsAccepted != QLatin1String("1"))
        return;
    requestSendTask();
}

QCoro::Task<> RunController::requestSendTask()
{
    QPointer<RunController> self(this);
    // The checks see the state after the event that pressed the button.
    co_await NextTurn { this };
    if (!self || m_runner.isActive())
        co_return;
    if (const auto message = preflight())
        emit alertRaised(*message);
    else
        setConfirmingRun(true);
}

void RunController::confirmSend()
{
    confirmSendTask();
}

QCoro::Task<> RunController::confirmSendTask()
{
    setConfirmingRun(false);
    if (m_runner.isActive())
        co_return;
    QPointer<RunController> self(this);
    const qsizetype checked = m_source.selectionCount();
    // A run name typed in the sheet has its own already-sent marks: the list is read under it first.
    const bool read = co_await m_source.readUnderRunName();
    // The list could not be read again: its alert is up, and the marks are not the run name's.
    if (!self || !read)
        co_return;
    if (m_runner.isActive())
        co_return;
    // The sheet showed a count the run name no longer gives: say which way it moved, and start nothing.
    if (m_source.selectionCount() < checked) {
        emit alertRaised(QStringLiteral("Some people were already sent in the run \"") + plan().runName()
            + QStringLiteral("\", so they were unchecked. Check the list, then send again."));
        co_return;
    }
    if (m_source.selectionCount() > checked) {
        const qsizetype more = m_source.selectionCount() - checked;
        const QString counted
            = more == 1 ? QStringLiteral("1 more person is") : QStringLiteral("%1 more people are").arg(more);
        emit alertRaised(counted + QStringLiteral(" checked under the run name \"") + plan().runName()
            + QStringLiteral("\": it has not sent them yet. Check the list, then send again."));
        co_return;
    }
    startRun();
}

void RunController::startRun()
{
    if (m_runner.isActive())
        return;
    if (const auto message = preflight()) {
        emit alertRaised(*message);
        return;
    }
    const AppConfig &config = m_settings.config();
    RunPlan::Frozen frozen;
    frozen.listId = config.selectedListId.value_or(QString());
    frozen.listName = m_source.listName();
    frozen.message = m_composer.templateText();
    frozen.channel = config.senderNumber;
    frozen.people = m_source.checkedItems();
    m_runner.execute(frozen, config);
}
