#include "ConfirmSendSummary.h"

#include "SheetTexts.h"

#include <AppModel.h>
#include <Phone.h>

ConfirmSendSummary::ConfirmSendSummary(QObject *parent)
    : QObject(parent)
{ }

QObject *ConfirmSendSummary::modelObject() const
{
    return m_model.data();
}

void ConfirmSendSummary::setModelObject(QObject *model)
{
    setModel(qobject_cast<AppModel *>(model));
}

void ConfirmSendSummary::setModel(AppModel *model)
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        // Everything firstSelectedRecipient, the sender and the pace are computed from.
        for (auto sig : { &AppModel::configChanged, &AppModel::selectionChanged, &AppModel::recipientsChanged,
                 &AppModel::recipientTextsChanged, &AppModel::templateChanged })
            connect(m_model, sig, this, &ConfirmSendSummary::changed);
    }
    emit modelChanged();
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
    return m_model ? displayPhone(m_model->config().senderNumber) : QString();
}

QString ConfirmSendSummary::paceText() const
{
    return m_model ? SheetTexts().paceText(m_model->config().delayMin, m_model->config().delayMax) : QString();
}
