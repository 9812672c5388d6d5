#include "RunController.h"

#include "OptOutCheck.h"
#include "RunSource.h"
#include "Runner.h"

#include <AppConfig.h>
#include <Clock.h>
#include <Composer.h>
#include <HistoryAccess.h>
#include <HistoryLine.h>
#include <NextSignal.h>
#include <NextTurn.h>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <Settings.h>
#include <Templates.h>
#include <algorithm>
#include <qcoro/qcorofuture.h>

namespace {
QString clockText(const QDateTime &at)
{
    return at.toLocalTime().time().toString(QStringLiteral("H:mm"));
}

QString dayText(const QDate &day)
{
    return QLocale(QLocale::English).toString(day, QStringLiteral("dddd d MMMM"));
}

QString peopleText(int n)
{
    return n == 1 ? QStringLiteral("1 person") : QStringLiteral("%1 people").arg(n);
}
} // namespace

RunController::RunController(Settings &settings, Composer &composer, HistoryAccess &history, Runner &runner,
    RunSource &source, const OptOutCheck *optOuts, Clock &clock, QString planPath, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_composer(composer)
    , m_history(history)
    , m_runner(runner)
    , m_source(source)
    , m_optOuts(optOuts)
    , m_clock(clock)
    , m_planPath(std::move(planPath))
{
    // The file follows the plan: written while it waits, gone once it starts or is given up.
    connect(&plan(), &RunPlan::stageChanged, this, [this] {
        if (plan().waiting() || m_fileHeld)
            syncPlanFile();
    });
    connect(&plan(), &RunPlan::stageChanged, this, &RunController::planTextsChanged);
    connect(&m_history, &HistoryAccess::statusChanged, this, &RunController::checkPlanTime);
    // The verdicts that come in after the end (a late record, a reconcile) move the counts.
    connect(&m_runner, &Runner::stateChanged, this, &RunController::endLineChanged);
    connect(&m_runner, &Runner::logChanged, this, &RunController::endLineChanged);
    connect(&m_runner, &Runner::runNameChanged, this, &RunController::endLineChanged);
    connect(&plan(), &RunPlan::stageChanged, this, &RunController::endLineChanged);
    connect(&plan(), &RunPlan::confirmingChanged, this, &RunController::confirmingRunChanged);
}

RunController::~RunController() = default;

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
            unconfirmed += e.unconfirmed() ? 1 : 0;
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

std::optional<QString> RunController::senderProblem(const QString &senderNumber) const
{
    // A phone tells of its own texts; the history and the sending number are Messages' alone.
    if (m_settings.config().sendingPhone)
        return std::nullopt;
    if (senderNumber.isEmpty())
        return QStringLiteral("Choose the number you send from.");
    if (m_history.status() == HistoryAccess::Status::UnknownForm)
        return m_history.historyError();
    if (!m_history.readable())
        return QStringLiteral("Turn on Full Disk Access for Parlane first, so it can check which line each text uses.");
    return std::nullopt;
}

std::optional<QString> RunController::peopleProblem(const QList<Item> &people, qsizetype count) const
{
    if (count == 0)
        return QStringLiteral("Select at least one person.");
    if (m_optOuts) {
        for (const Item &item : people) {
            if (m_optOuts->askedNotToBeTexted(item.phone))
                return item.name + QStringLiteral(" asked not to be texted. Uncheck them, then send again.");
        }
    }
    if (count > m_settings.config().maxPerRun)
        return QStringLiteral("You've selected %1 people, and one run sends at most %2. Uncheck some, or send the "
                              "rest in a second run with the same run name.")
            .arg(count)
            .arg(m_settings.config().maxPerRun);
    if (m_optOuts && !m_optOuts->ready())
        return QStringLiteral("Parlane is still reading who asked not to be texted. Send again in a moment.");
    return std::nullopt;
}

std::optional<QString> RunController::preflight() const
{
    const AppConfig &config = m_settings.config();
    if (!config.selectedListId)
        return QStringLiteral("Choose a list first.");
    if (auto problem = senderProblem(config.senderNumber))
        return problem;
    if (m_source.loading())
        return QStringLiteral("The list is still loading. Send again once its people are shown.");
    // Under another run name the list is read again before the run starts, and checked then.
    if (m_source.marksCurrent() && !m_source.runLogProblem().isEmpty())
        return m_source.runLogProblem();
    if (versions(m_composer.templateText()).isEmpty())
        return QStringLiteral("The message is empty.");
    const qsizetype selected = m_source.selectionCount();
    return peopleProblem(selected > 0 ? m_source.checkedItems() : QList<Item>(), selected);
}

void RunController::requestSend()
{
    if (m_runner.isActive())
        return;
    if (m_settings.config().termsAccepted != QLatin1String("1"))
        return;
    // One run at a time, also when one of them is still to come.
    if (plan().waiting()) {
        emit alertRaised(QStringLiteral("A run is planned for ") + whenText(plan().startsAt())
            + QStringLiteral(". Start it now or cancel it before sending another."));
        return;
    }
    requestSendTask();
}

QCoro::Task<> RunController::requestSendTask()
{
    QPointer<RunController> self(this);
    // The checks see the state after the event that pressed the button.
    co_await NextTurn { this };
    if (!self || m_runner.isActive())
        co_return;
    if (const auto message = preflight()) {
        emit alertRaised(*message);
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking = m_runner.channel().missingAccess();
    const std::optional<QString> missing = co_await asking;
    if (!self || m_runner.isActive())
        co_return;
    if (missing)
        emit alertRaised(*missing);
    else
        setConfirmingRun(true);
}

void RunController::confirmSend()
{
    confirmSendTask();
}

QCoro::Task<> RunController::confirmSendTask()
{
    return confirmTask(std::nullopt);
}

void RunController::confirmSendLater(int day, const QString &time)
{
    const QDateTime at = laterTime(day, time);
    if (!laterProblem(day, time).isEmpty())
        return;
    confirmSendLaterTask(at);
}

QCoro::Task<> RunController::confirmSendLaterTask(QDateTime at)
{
    return confirmTask(at);
}

QCoro::Task<> RunController::confirmTask(std::optional<QDateTime> at)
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
    if (!at) {
        startRun();
        co_return;
    }
    if (const auto message = preflight()) {
        emit alertRaised(*message);
        co_return;
    }
    m_lateAnswered = false;
    setAskingLateStart(false);
    plan().planFor(freeze(*at));
    watchPlan();
}

RunPlan::Frozen RunController::freeze(const QDateTime &at) const
{
    const AppConfig &config = m_settings.config();
    RunPlan::Frozen frozen;
    frozen.listId = config.selectedListId.value_or(QString());
    frozen.listName = m_source.listName();
    frozen.message = m_composer.templateText();
    frozen.channel = config.senderNumber;
    frozen.people = m_source.checkedItems();
    frozen.startsAt = at;
    return frozen;
}

void RunController::startRun()
{
    if (m_runner.isActive())
        return;
    if (const auto message = preflight()) {
        emit alertRaised(*message);
        return;
    }
    m_runner.execute(freeze(QDateTime()), m_settings.config());
}

std::optional<QString> RunController::preflightPlan() const
{
    // The checks of a run at confirm, on what the plan froze: its people and its sending number.
    const RunPlan::Frozen &frozen = plan().frozen();
    if (auto problem = senderProblem(frozen.channel))
        return problem;
    return peopleProblem(frozen.people, frozen.people.size());
}

bool RunController::startPlan()
{
    if (m_runner.isActive() || !plan().waiting())
        return false;
    if (const auto message = preflightPlan()) {
        plan().setRefusal(*message);
        return false;
    }
    setAskingLateStart(false);
    ++m_watchGeneration;
    m_runner.execute(plan().frozen(), m_settings.config());
    return true;
}

void RunController::checkPlanTime()
{
    if (!plan().waiting() || m_askingLateStart || m_runner.isActive())
        return;
    const QDateTime now = m_clock.now();
    const QDateTime at = plan().startsAt();
    if (now < at)
        return;
    // Just started: what the checks ask is not known yet, which is no reason to refuse. The next look, or the
    // history's answer, comes soon.
    if (m_history.status() == HistoryAccess::Status::Unknown || (m_optOuts && !m_optOuts->ready()))
        return;
    // Closed, or asleep, at its time: a run that starts late may text people at an hour they did not expect.
    if (at.secsTo(now) > kLateAfterSeconds) {
        if (!m_lateAnswered)
            setAskingLateStart(true);
        return;
    }
    startPlan();
}

QCoro::Task<> RunController::watchPlan()
{
    const quint64 watch = ++m_watchGeneration;
    QPointer<RunController> self(this);
    checkPlanTime();
    while (self && watch == m_watchGeneration && plan().waiting()) {
        // Short steps: a computer that slept through the time wakes to a step that finds it late.
        const qint64 left = m_clock.now().msecsTo(plan().startsAt());
        co_await m_clock.sleep(std::chrono::milliseconds(left > 0 ? std::min<qint64>(left, 30000) : 30000));
        if (!self || watch != m_watchGeneration)
            co_return;
        checkPlanTime();
    }
}

void RunController::startPlanNow()
{
    setAskingLateStart(false);
    m_lateAnswered = true;
    if (!startPlan() && plan().waiting() && !plan().refusal().isEmpty())
        emit alertRaised(plan().refusal());
}

void RunController::cancelPlan()
{
    setAskingLateStart(false);
    ++m_watchGeneration;
    plan().cancel();
}

void RunController::notNow()
{
    m_lateAnswered = true;
    setAskingLateStart(false);
}

void RunController::setAskingLateStart(bool on)
{
    if (m_askingLateStart == on)
        return;
    m_askingLateStart = on;
    emit askingLateStartChanged();
}

QCoro::Task<> RunController::restorePlanTask()
{
    QPointer<RunController> self(this);
    auto job = m_worker.run([path = m_planPath, now = m_clock.now()] { return PlanFile::read(path, now); });
    const PlanFile::Read read = co_await job;
    if (!self)
        co_return;
    if (read.keptAs)
        emit alertRaised(QStringLiteral("Parlane couldn't read its planned run, so nothing is planned. The file is "
                                        "kept as %1.")
                             .arg(QDir::toNativeSeparators(*read.keptAs)));
    if (!read.plan || m_runner.isActive() || plan().waiting())
        co_return;
    m_fileHeld = true;
    m_lateAnswered = false;
    plan().restore(read.plan->runName, read.plan->frozen);
    watchPlan();
}

QCoro::Task<> RunController::syncPlanFile()
{
    if (m_fileSyncing) {
        m_fileAgain = true;
        co_return;
    }
    QPointer<RunController> self(this);
    m_fileSyncing = true;
    do {
        m_fileAgain = false;
        std::optional<QString> failure;
        if (plan().waiting()) {
            m_fileHeld = true;
            const PlanFile::Kept kept { plan().runName(), plan().frozen() };
            auto job = m_worker.run(
                [path = m_planPath, kept, now = m_clock.now()] { return PlanFile::write(path, kept, now); });
            failure = co_await job;
        } else {
            auto job = m_worker.run([path = m_planPath] { return PlanFile::remove(path); });
            failure = co_await job;
            if (self && !failure && !plan().waiting())
                m_fileHeld = false;
        }
        if (!self)
            co_return;
        if (failure)
            emit alertRaised(QStringLiteral("Parlane couldn't keep the planned run in %1: %2. It still starts at its "
                                            "time while Parlane stays open.")
                                 .arg(QDir::toNativeSeparators(m_planPath), *failure));
    } while (m_fileAgain);
    m_fileSyncing = false;
    emit planFileSynced();
}

QCoro::Task<> RunController::planFileWritten()
{
    QPointer<RunController> self(this);
    while (self && m_fileSyncing)
        co_await NextSignal(this, &RunController::planFileSynced);
}

QString RunController::whenText(const QDateTime &at) const
{
    if (at.toLocalTime().date() == m_clock.now().toLocalTime().date())
        return clockText(at);
    return dayText(at.toLocalTime().date()) + QStringLiteral(" at ") + clockText(at);
}

QString RunController::planLine() const
{
    if (!plan().waiting())
        return {};
    const QDateTime at = plan().startsAt();
    return QStringLiteral("Starts ") + dayText(at.toLocalTime().date()) + QStringLiteral(" at ") + clockText(at)
        + QStringLiteral(" \u00B7 ") + peopleText(plan().peopleCount());
}

QString RunController::lateStartQuestion() const
{
    if (!plan().waiting())
        return {};
    const QDateTime at = plan().startsAt();
    const bool today = at.toLocalTime().date() == m_clock.now().toLocalTime().date();
    return QStringLiteral("This run was to start ") + (today ? QStringLiteral("at ") : QStringLiteral("on "))
        + whenText(at) + QStringLiteral(". Start it now?");
}

QString RunController::quitQuestion() const
{
    if (!plan().waiting())
        return {};
    return QStringLiteral("A run is planned for ") + whenText(plan().startsAt()) + QStringLiteral(". Quit anyway?");
}

QString RunController::changeQuestion() const
{
    if (!plan().waiting())
        return {};
    const QDateTime at = plan().startsAt();
    return QStringLiteral("This list and message are planned to go out on ") + dayText(at.toLocalTime().date())
        + QStringLiteral(" at ") + clockText(at)
        + QStringLiteral(". Change them? The planned run is cancelled, and you can plan it again.");
}

QString RunController::planNotice() const
{
    if (!plan().waiting())
        return {};
    const QDateTime at = plan().startsAt();
    QString list = plan().listName().isEmpty() ? QString() : QStringLiteral(" of ") + plan().listName();
    return QStringLiteral("Planned: this message goes to ") + peopleText(plan().peopleCount()) + list
        + QStringLiteral(" on ") + dayText(at.toLocalTime().date()) + QStringLiteral(" at ") + clockText(at)
        + QStringLiteral(", as written now.");
}

QDateTime RunController::nextSendingStart() const
{
    const QDateTime now = m_clock.now().toLocalTime();
    const std::optional<qint64> start = minutesOfDay(m_settings.config().sendingStart);
    if (!start || *start < 0 || *start >= 24 * 60) {
        const QDateTime hour = now.addSecs(3600);
        return QDateTime(hour.date(), QTime(hour.time().hour(), 0));
    }
    const QTime time(int(*start / 60), int(*start % 60));
    const QDateTime today(now.date(), time);
    return today > now ? today : QDateTime(now.date().addDays(1), time);
}

QStringList RunController::laterDays() const
{
    const QDate today = m_clock.now().toLocalTime().date();
    QStringList days { QStringLiteral("Today"), QStringLiteral("Tomorrow") };
    for (int i = 2; i < kLaterDays; ++i)
        days.append(dayText(today.addDays(i)));
    return days;
}

int RunController::proposedLaterDay() const
{
    const qint64 days = m_clock.now().toLocalTime().date().daysTo(nextSendingStart().date());
    return int(std::clamp<qint64>(days, 0, kLaterDays - 1));
}

QString RunController::proposedLaterTime() const
{
    return clockText(nextSendingStart());
}

QDateTime RunController::laterTime(int day, const QString &time) const
{
    const QTime clock = QTime::fromString(time.trimmed(), QStringLiteral("H:mm"));
    if (!clock.isValid() || day < 0 || day >= kLaterDays)
        return {};
    return QDateTime(m_clock.now().toLocalTime().date().addDays(day), clock);
}

QString RunController::laterProblem(int day, const QString &time) const
{
    const QDateTime at = laterTime(day, time);
    if (!at.isValid())
        return QStringLiteral("Write the time as 9:00.");
    if (at <= m_clock.now())
        return QStringLiteral("Choose a time after now.");
    return {};
}
