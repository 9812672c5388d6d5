#pragma once

#include <AppConfig.h>
#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AliasSource;
class ChannelChoice;
class Clock;
class Composer;
class ContactStore;
class ContactsService;
class Desktop;
class FirstStartFlow;
class HistoryAccess;
class KdeConnectChannel;
class KdeConnectClient;
class KeepAwake;
class MessagesAppChannel;
class MessagesTransport;
class PhoneCheck;
class RandomSource;
class RecipientsController;
class ReplyTracker;
class RunController;
class RunPlan;
class Runner;
class ScriptRunner;
class Settings;
class TestSend;
class Workspace;

Q_MOC_INCLUDE("ChannelChoice.h")
Q_MOC_INCLUDE("Composer.h")
Q_MOC_INCLUDE("Desktop.h")
Q_MOC_INCLUDE("FirstStartFlow.h")
Q_MOC_INCLUDE("HistoryAccess.h")
Q_MOC_INCLUDE("PhoneCheck.h")
Q_MOC_INCLUDE("RecipientsController.h")
Q_MOC_INCLUDE("ReplyTracker.h")
Q_MOC_INCLUDE("RunController.h")
Q_MOC_INCLUDE("RunPlan.h")
Q_MOC_INCLUDE("Runner.h")
Q_MOC_INCLUDE("Settings.h")
Q_MOC_INCLUDE("TestSend.h")

// The application: the settings, the alert, the start-up sequence, and the feature objects the screens
// work with, each handed to the screens that show it. One per process; lives on the GUI thread.
class AppModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application has one model.")
    Q_PROPERTY(QString alert READ alertText WRITE setAlertText NOTIFY alertChanged)
    Q_PROPERTY(bool hasAlert READ hasAlert NOTIFY alertChanged)
    Q_PROPERTY(bool bootstrapped READ bootstrapped NOTIFY bootstrappedChanged)
    Q_PROPERTY(Settings *settings READ settingsObject CONSTANT)
    Q_PROPERTY(RecipientsController *recipients READ recipients CONSTANT)
    Q_PROPERTY(ReplyTracker *replies READ replies CONSTANT)
    Q_PROPERTY(Composer *composer READ composer CONSTANT)
    Q_PROPERTY(HistoryAccess *history READ history CONSTANT)
    Q_PROPERTY(RunController *runController READ runController CONSTANT)
    Q_PROPERTY(TestSend *testSend READ testSend CONSTANT)
    Q_PROPERTY(ChannelChoice *channelChoice READ channelChoice CONSTANT)
    Q_PROPERTY(PhoneCheck *phoneCheck READ phoneCheck CONSTANT)
    Q_PROPERTY(Runner *runner READ runner CONSTANT)
    Q_PROPERTY(RunPlan *plan READ plan CONSTANT)
    Q_PROPERTY(FirstStartFlow *firstStart READ firstStart CONSTANT)
    Q_PROPERTY(Desktop *desktop READ desktop CONSTANT)

public:
    // The seams the application reaches the outside world through; owned by the caller, outliving the model.
    struct Environment
    {
        Clock *clock = nullptr;
        RandomSource *random = nullptr;
        ScriptRunner *scripts = nullptr;
        AliasSource *aliases = nullptr;
        KeepAwake *keepAwake = nullptr;
        Workspace *workspace = nullptr;
        // The KDE Connect daemon, where the system has one to offer the user's phones through; may be null.
        KdeConnectClient *phones = nullptr;
    };

    enum class ClockField { sendingStart, sendingEnd };
    Q_ENUM(ClockField)

    AppModel(Environment env, std::unique_ptr<ContactStore> store, QObject *parent = nullptr);
    ~AppModel() override;

    const AppConfig &config() const;
    // The one save path of the screens: writes the settings file when the record changed.
    void setConfig(const AppConfig &config);
    Settings &settings() const { return *m_settings; }
    Settings *settingsObject() const { return m_settings.get(); }

    std::optional<QString> alert() const { return m_alert; }
    void setAlert(std::optional<QString> alert);
    QString alertText() const { return m_alert.value_or(QString()); }
    void setAlertText(const QString &text) { setAlert(text.isEmpty() ? std::nullopt : std::optional<QString>(text)); }
    bool hasAlert() const { return m_alert.has_value(); }
    bool bootstrapped() const { return m_bootstrapped; }

    RecipientsController *recipients() const { return m_recipients.get(); }
    ReplyTracker *replies() const { return m_replies.get(); }
    Composer *composer() const { return m_composer.get(); }
    HistoryAccess *history() const { return m_history.get(); }
    RunController *runController() const { return m_runController.get(); }
    TestSend *testSend() const { return m_testSend.get(); }
    ChannelChoice *channelChoice() const { return m_channelChoice.get(); }
    PhoneCheck *phoneCheck() const { return m_phoneCheck.get(); }
    Runner *runner() const { return m_runner.get(); }
    RunPlan *plan() const { return m_plan.get(); }
    FirstStartFlow *firstStart() const { return m_firstStart.get(); }
    Desktop *desktop() const { return m_desktop.get(); }
    ContactsService &contacts() const { return *m_contacts; }
    const Environment &environment() const { return m_env; }

    // The start-up sequence; runs once.
    Q_INVOKABLE void bootstrap();
    QCoro::Task<> bootstrapTask();

    // The settings' clock-time fields as times of today (Settings::timeToday, Settings::setTimeFor).
    QDateTime timeValue(ClockField field) const;
    void setTime(const QDateTime &time, ClockField field);

    // The desktop's services, as the screens ask for them (Desktop).
    void openFullDiskAccessSettings();
    void openContactsSettings();
    void openSettingsWindow();
    // Writes what typing left unsaved, then quits.
    void quitApplication();

    // Start-up sets it once; tests set the state they need.
    void setBootstrapped(bool on);

signals:
    void configChanged();
    void alertChanged();
    void bootstrappedChanged();

private:
    static AppConfig loadSettings(Clock &clock, std::optional<QString> *damaged);
    // Puts the chosen channel under the runner; a choice made during a run waits for its end.
    void applyChannel();

    Environment m_env;
    // Where a settings file that could not be read was moved at start-up; set before m_settings is made.
    std::optional<QString> m_damagedSettings;
    std::unique_ptr<Settings> m_settings;
    std::optional<QString> m_alert;
    bool m_bootstrapped = false;
    bool m_bootstrapStarted = false;
    // In the order they stand on each other: each goes before what it was given.
    std::unique_ptr<RunPlan> m_plan;
    std::unique_ptr<ReplyTracker> m_replies;
    std::unique_ptr<MessagesTransport> m_transport;
    std::unique_ptr<MessagesAppChannel> m_messagesChannel;
    // The chosen phone's channel, while one is chosen and the system can reach it.
    std::unique_ptr<KdeConnectChannel> m_phoneChannel;
    std::unique_ptr<Runner> m_runner;
    std::unique_ptr<ContactsService> m_contacts;
    std::unique_ptr<HistoryAccess> m_history;
    std::unique_ptr<Composer> m_composer;
    std::unique_ptr<RecipientsController> m_recipients;
    std::unique_ptr<RunController> m_runController;
    std::unique_ptr<TestSend> m_testSend;
    std::unique_ptr<ChannelChoice> m_channelChoice;
    std::unique_ptr<PhoneCheck> m_phoneCheck;
    std::unique_ptr<FirstStartFlow> m_firstStart;
    std::unique_ptr<Desktop> m_desktop;
};
