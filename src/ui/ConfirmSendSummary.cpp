#include "ConfirmSendSummary.h"

#include "SheetTexts.h"

#include <Composer.h>
#include <Phone.h>
#include <RecipientsController.h>
#include <Settings.h>

ConfirmSendSummary::ConfirmSendSummary(QObject *parent)
    : QObject(parent)
{ }

void ConfirmSendSummary::setRecipients(RecipientsController *model)
{
    if (m_model == model)
        return;
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
        disconnect(&m_model->settings(), nullptr, this, nullptr);
    }
    m_model = model;
    if (m_model) {
        // Everything firstSelectedRecipient, the sender and the pace are computed from.
        for (auto sig : { &RecipientsController::selectionChanged, &RecipientsController::recipientsChanged,
                 &RecipientsController::recipientTextsChanged })
            connect(m_model, sig, this, &ConfirmSendSummary::changed);
        connect(&m_model->settings(), &Settings::configChanged, this, &ConfirmSendSummary::changed);
    }
    emit recipientsChanged();
    emit changed();
}

int ConfirmSendSummary::count() const
{
    return m_model ? m_model->selectionCount() : 0;
}

QString ConfirmSendSummary::title() const
{
    return SheetTexts().confirmTitle(count());
}

QString ConfirmSendSummary::skippedText() const
{
    return SheetTexts().skippedText(m_model ? m_model->skippedAsSent() : 0);
}

bool ConfirmSendSummary::hasExample() const
{
    return m_model && m_model->firstSelectedRecipient().has_value();
}

QString ConfirmSendSummary::exampleCaption() const
{
    const auto r = m_model ? m_model->firstSelectedRecipient() : std::nullopt;
    return r ? QStringLiteral("Example for ") + r->firstName : QString();
}

QString ConfirmSendSummary::exampleText() const
{
    const auto r = m_model ? m_model->firstSelectedRecipient() : std::nullopt;
    return r ? r->text : QString();
}

QString ConfirmSendSummary::fromText() const
{
    return m_model ? displayPhone(m_model->settings().config().senderNumber) : QString();
}

QString ConfirmSendSummary::paceText() const
{
    return m_model ? SheetTexts().paceText(m_model->settings().config().delayMin, m_model->settings().config().delayMax)
                   : QString();
}
