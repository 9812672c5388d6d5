#include "AppModel.h"

#include <QMetaObject>
#include <Templates.h>
#include <coroutine>

namespace {

// Resumes the awaiting coroutine from the event loop, after the current event has been handled. Tied to
// a context object: when that is gone the coroutine is never resumed.
struct NextEventLoopTurn
{
    QObject *context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        QMetaObject::invokeMethod(
            context, [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

std::optional<QString> AppModel::preflight() const
{
    if (!m_config.selectedGroupID)
        return QStringLiteral("Choose a list first.");
    if (m_config.senderNumber.isEmpty())
        return QStringLiteral("Choose the number you send from.");
    if (!m_dbOK)
        return QStringLiteral("Turn on Full Disk Access for Parlane first, so it can check which line each text uses.");
    if (versions(templateText()).isEmpty())
        return QStringLiteral("The message is empty.");
    if (m_selection.isEmpty())
        return QStringLiteral("Select at least one person.");
    if (m_selection.size() > m_config.maxPerRun)
        return QStringLiteral("You've selected %1 people, and one run sends at most %2. Uncheck some, or send the "
                              "rest in a second run with the same run name.")
            .arg(m_selection.size())
            .arg(m_config.maxPerRun);
    return std::nullopt;
}

void AppModel::requestSend()
{
    if (m_runner->isActive())
        return;
    if (m_config.termsAccepted != QLatin1String("1"))
        return;
    requestSendTask();
}

QCoro::Task<> AppModel::requestSendTask()
{
    // The checks see the state after the event that pressed the button.
    co_await NextEventLoopTurn { this };
    if (m_runner->isActive())
        co_return;
    if (const auto message = preflight())
        setAlert(*message);
    else
        setConfirmingRun(true);
}

void AppModel::confirmSend()
{
    setConfirmingRun(false);
    if (m_runner->isActive())
        return;
    const qsizetype checked = m_selection.size();
    if (m_batchName != m_loadedBatch) {
        loadRecipients();
        // The list could not be read again: its alert is up, and the marks still belong to the old run name.
        if (m_batchName != m_loadedBatch)
            return;
    }
    if (m_selection.size() != checked) {
        setAlert(QStringLiteral("Some people were already sent in the run \"") + m_batchName
            + QStringLiteral("\", so they were unchecked. Check the list, then send again."));
        return;
    }
    startRun();
}

void AppModel::startRun()
{
    if (m_runner->isActive())
        return;
    if (const auto message = preflight()) {
        setAlert(*message);
        return;
    }
    QList<Item> items;
    for (const Recipient &r : std::as_const(m_recipients)) {
        if (r.usable && m_selection.contains(r.id))
            items.append(Item { r.name, r.phone, r.text });
    }
    m_runner->start(m_batchName, items, m_config);
}

std::optional<Recipient> AppModel::firstSelectedRecipient() const
{
    for (const Recipient &r : m_recipients) {
        if (r.usable && m_selection.contains(r.id))
            return r;
    }
    return std::nullopt;
}
