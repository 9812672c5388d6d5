/*
 * Decides which first-start sheet is visible from the stored settings, the contacts permission,
 * the history status and four flags held only in memory. Each source is wired to changed(), so the
 * screens read the rules again whenever an input moves. The setters emit only on a real change.
 */
#include "FirstStartFlow.h"

#include <Clock.h>
#include <HistoryAccess.h>
#include <RecipientsController.h>
#include <Settings.h>

FirstStartFlow::FirstStartFlow(
    Settings &settings, RecipientsController &recipients, HistoryAccess &history, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_recipients(recipients)
    , m_history(history)
    , m_clock(clock)
{
    // Everything the visibility rules read; the screens bind to the one signal.
    connect(&settings, &Settings::configChanged, this, &FirstStartFlow::changed);
    connect(&recipients, &RecipientsController::contactsAllowedChanged, this, &FirstStartFlow::changed);
    connect(&history, &HistoryAccess::statusChanged, this, &FirstStartFlow::changed);
    // Access found: the help the user asked for has done its job.
    connect(&history, &HistoryAccess::becameReadable, this, [this] { setShowingFDAHelp(false); });
}

bool FirstStartFlow::termsAccepted() const
{
    return m_settings.config().termsAccepted == QLatin1String("1");
}

void FirstStartFlow::setSkippedSenderSetup(bool on)
{
    if (m_skippedSenderSetup == on)
        return;
    m_skippedSenderSetup = on;
    emit changed();
}

void FirstStartFlow::setStartedUp(bool on)
{
    if (m_startedUp == on)
        return;
    m_startedUp = on;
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

// A request by the user wins over every other condition, including an earlier skip; the automatic
// case needs all of its conditions at once.
bool FirstStartFlow::fdaHelpVisible() const
{
    // Texts through the phone need no history.
    return m_showingFDAHelp
        || (termsAccepted() && m_startedUp && m_recipients.contactsAllowed() && m_history.needsFullDiskAccess()
            && !m_skippedFDAHelp && !m_settings.config().sendingPhone);
}

// Testing fdaHelpVisible() keeps the two sheets from showing together: with a readable history and
// no number chosen, help opened by the user still holds this sheet back until it is closed.
bool FirstStartFlow::senderSetupVisible() const
{
    // In this order, false at the first test that fails.
    return termsAccepted() && m_startedUp && m_recipients.contactsAllowed() && m_history.readable() && !fdaHelpVisible()
        && m_settings.config().senderNumber.isEmpty() && !m_settings.config().sendingPhone && !m_skippedSenderSetup;
}

void FirstStartFlow::acceptTerms()
{
    // The record is copied, changed and set whole, so the other settings keep their values. The
    // screens hear of it through configChanged, which is connected to changed().
    AppConfig c = m_settings.config();
    c.termsAccepted = QStringLiteral("1");
    c.termsAcceptedAt = AppConfig::secondsSinceReference(m_clock.now());
    m_settings.setConfig(c);
}
