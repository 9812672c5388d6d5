#include "AppModel.h"

// Run preflight and start.

std::optional<QString> AppModel::preflight() const
{
    return QStringLiteral("Choose a list first.");
}

void AppModel::requestSend() {}

QCoro::Task<> AppModel::requestSendTask()
{
    co_return;
}

void AppModel::confirmSend()
{
    setConfirmingRun(false);
}

void AppModel::startRun() {}

std::optional<Recipient> AppModel::firstSelectedRecipient() const
{
    return std::nullopt;
}
