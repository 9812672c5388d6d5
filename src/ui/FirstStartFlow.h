#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Clock;
class HistoryAccess;
class RecipientsController;
class Settings;

// The sheets that guide a first start, in the order they come up and one at a time: the terms until they
// are accepted, the Full Disk Access help while the history cannot be read, and the choice of the sending
// number while none is chosen. The help and the choice of number wait for start-up to have run.
class FirstStartFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application has one first-start flow.")
    Q_PROPERTY(bool termsAccepted READ termsAccepted NOTIFY changed)
    Q_PROPERTY(bool skippedSenderSetup READ skippedSenderSetup WRITE setSkippedSenderSetup NOTIFY changed)
    Q_PROPERTY(bool showingFDAHelp READ showingFDAHelp WRITE setShowingFDAHelp NOTIFY changed)
    Q_PROPERTY(bool skippedFDAHelp READ skippedFDAHelp WRITE setSkippedFDAHelp NOTIFY changed)
    Q_PROPERTY(bool fdaHelpVisible READ fdaHelpVisible NOTIFY changed)
    Q_PROPERTY(bool senderSetupVisible READ senderSetupVisible NOTIFY changed)

public:
    FirstStartFlow(Settings &settings, RecipientsController &recipients, HistoryAccess &history, Clock &clock,
        QObject *parent = nullptr);

    bool termsAccepted() const;
    bool skippedSenderSetup() const { return m_skippedSenderSetup; }
    void setSkippedSenderSetup(bool on);
    bool showingFDAHelp() const { return m_showingFDAHelp; }
    void setShowingFDAHelp(bool on);
    bool skippedFDAHelp() const { return m_skippedFDAHelp; }
    void setSkippedFDAHelp(bool on);

    // The help comes up by itself once, after the terms were accepted and start-up found no access to the
    // history, until the user skips it or access is granted; or whenever the user asks for it.
    bool fdaHelpVisible() const;
    bool senderSetupVisible() const;

    // Records acceptance of the terms, with the time.
    Q_INVOKABLE void acceptTerms();

    // The application tells when its start-up sequence has run.
    bool startedUp() const { return m_startedUp; }
    void setStartedUp(bool on);

signals:
    void changed();

private:
    Settings &m_settings;
    RecipientsController &m_recipients;
    HistoryAccess &m_history;
    Clock &m_clock;
    bool m_startedUp = false;
    bool m_skippedSenderSetup = false;
    bool m_showingFDAHelp = false;
    bool m_skippedFDAHelp = false;
};
