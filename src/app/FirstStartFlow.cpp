#include "FirstStartFlow.h"

#include "AppModel.h"

#include <Clock.h>
#include <HistoryAccess.h>
#include <RecipientsController.h>

FirstStartFlow::FirstStartFlow(AppModel &app, QObject *parent)
    : QObject(parent)
    , m_app(app)
{
    // Everything the visibility rules read; the screens bind to the one signal.
    connect(&app, &AppModel::configChanged, this, &FirstStartFlow::changed);
    connect(&app, &AppModel::bootstrappedChanged, this, &FirstStartFlow::changed);
    connect(app.recipients(), &RecipientsController::contactsAllowedChanged, this, &FirstStartFlow::changed);
    connect(app.history(), &HistoryAccess::statusChanged, this, &FirstStartFlow::changed);
    // Access found: the help the user asked for has done its job.
    connect(app.history(), &HistoryAccess::historyReadable, this, [this] { setShowingFDAHelp(false); });
}

bool FirstStartFlow::termsAccepted() const
{
    return m_app.config().termsAccepted == QLatin1String("1");
}

void FirstStartFlow::setSkippedSenderSetup(bool on)
{
    if (m_skippedSenderSetup == on)
        return;
    m_skippedSenderSetup = on;
    emit changed();
}

void FirstStartFlow::setShowingFDAHelp(bool on)
{
    if (m_showingFDAHelp == on)
        return;
    m_showingFDAHelp = on;
    emit changed();
}

void FirstStartFlow::setSkippedFDAHelp(bool on)
{
    if (m_skippedFDAHelp == on)
        return;
    m_skippedFDAHelp = on;
    emit changed();
}

bool FirstStartFlow::fdaHelpVisible() const
{
    return m_showingFDAHelp
        || (termsAccepted() && m_app.bootstrapped() && m_app.recipients()->contactsAllowed()
            && m_app.history()->needsFullDiskAccess() && !m_skippedFDAHelp);
}

bool FirstStartFlow::senderSetupVisible() const
{
    // In this order, false at the first test that fails.
    return termsAccepted() && m_app.bootstrapped() && m_app.recipients()->contactsAllowed()
        && m_app.history()->dbOK() && !fdaHelpVisible() && m_app.config().senderNumber.isEmpty()
        && !m_skippedSenderSetup;
}

void FirstStartFlow::acceptTerms()
{
    AppConfig c = m_app.config();
    c.termsAccepted = QStringLiteral("1");
    c.termsAcceptedAt = AppConfig::secondsSinceReference(m_app.environment().clock->now());
    m_app.setConfig(c);
}
