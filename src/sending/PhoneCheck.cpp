#include "PhoneCheck.h"

#include "Runner.h"

#include <Clock.h>
#include <QPointer>
#include <UserFacingError.h>

using namespace std::chrono_literals;

namespace {
// How long the phone is given to send its conversations again before the log is looked at.
constexpr std::chrono::milliseconds kAnswerTime = 3s;
} // namespace

PhoneCheck::PhoneCheck(Runner &runner, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_runner(runner)
    , m_clock(clock)
{
    connect(&m_runner, &Runner::logChanged, this, &PhoneCheck::changed);
    connect(&m_runner, &Runner::stateChanged, this, &PhoneCheck::changed);
}

int PhoneCheck::unreported() const
{
    int n = 0;
    for (const LogEntry &e : m_runner.log())
        n += e.is(EntryStatus::HandedToPhone) ? 1 : 0;
    return n;
}

bool PhoneCheck::offered() const
{
    return m_runner.channel().canAskAgain() && !m_runner.isActive() && unreported() > 0;
}

void PhoneCheck::check()
{
    checkTask();
}

QCoro::Task<> PhoneCheck::checkTask()
{
    if (m_checking || !offered())
        co_return;
    const QPointer<PhoneCheck> self(this);
    const QString name = m_runner.channel().name();
    m_checking = true;
    m_result = QStringLiteral("Asking ") + name + QStringLiteral(" again...");
    emit changed();
    std::optional<QString> problem;
    try {
        QCoro::Task<> asking = m_runner.channel().askAgain();
        co_await asking;
    } catch (const UserFacingError &e) {
        problem = e.description();
    }
    if (!self)
        co_return;
    if (!problem) {
        co_await m_clock.sleep(kAnswerTime);
        if (!self)
            co_return;
        QCoro::Task<> rechecking = m_runner.reconcileTask();
        co_await rechecking;
        if (!self)
            co_return;
    }
    const int left = unreported();
    if (problem)
        m_result = *problem;
    else if (left == 0)
        m_result = name + QStringLiteral(" has reported every text.");
    else
        m_result = name
            + (left == 1 ? QStringLiteral(" still hasn't reported 1 text.")
                         : QStringLiteral(" still hasn't reported %1 texts.").arg(left));
    m_checking = false;
    emit changed();
    emit finished();
}
