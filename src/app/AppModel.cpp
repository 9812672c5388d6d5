#include "AppModel.h"

#include <AppFolder.h>
#include <ChannelChoice.h>
#include <Clock.h>
#include <Composer.h>
#include <ContactStore.h>
#include <ContactsService.h>
#include <Desktop.h>
#include <FirstStartFlow.h>
#include <HistoryAccess.h>
#include <MessagesAppChannel.h>
#include <MessagesTransport.h>
#include <PhoneCheck.h>
#include <PhoneRegion.h>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <RecipientsController.h>
#include <ReplyTracker.h>
#include <RunController.h>
#include <RunPlan.h>
#include <Runner.h>
#include <Settings.h>
#include <TestSend.h>
#ifndef Q_OS_MACOS
#include <KdeConnectChannel.h>
#include <KdeConnectClient.h>
#include <KdeConnectError.h>
#endif

#ifndef Q_OS_MACOS
namespace {
// The phones to offer, from a daemon that runs already: listing them never starts one the user did not.
QCoro::Task<QList<KdeConnectDevice>> runningPhones(KdeConnectClient *client)
{
    QCoro::Task<bool> asking = client->running();
    if (!co_await asking)
        throw KdeConnectError(KdeConnectError::NotRunning, QString());
    QCoro::Task<QList<KdeConnectDevice>> listing = client->smsDevices();
    co_return co_await listing;
}
} // namespace
#endif

AppModel::AppModel(Environment env, std::unique_ptr<ContactStore> store, QObject *parent)
    : QObject(parent)
    , m_env(env)
    , m_settings(std::make_unique<Settings>(*env.clock, loadSettings(*env.clock, &m_damagedSettings)))
    , m_plan(std::make_unique<RunPlan>())
    , m_replies(std::make_unique<ReplyTracker>(*m_plan, *env.clock))
    , m_transport(std::make_unique<MessagesTransport>(*env.scripts))
    , m_messagesChannel(std::make_unique<MessagesAppChannel>(*m_transport, *env.clock))
    , m_runner(std::make_unique<Runner>(
          *m_messagesChannel, *env.clock, *env.random, *env.keepAwake, m_plan.get(), m_replies.get()))
    , m_contacts(std::make_unique<ContactsService>(std::move(store)))
    , m_history(std::make_unique<HistoryAccess>(*m_settings, *env.clock, env.aliases))
    , m_composer(std::make_unique<Composer>(*m_settings))
    , m_recipients(std::make_unique<RecipientsController>(*m_settings, *m_contacts, *m_composer, *m_runner, *env.clock))
    , m_runController(std::make_unique<RunController>(
          *m_settings, *m_composer, *m_history, *m_runner, *m_recipients, m_replies.get(), *env.clock))
    , m_testSend(std::make_unique<TestSend>(*m_settings, *m_history, *m_transport, *env.clock))
{
    ChannelChoice::PhoneLister phones;
#ifndef Q_OS_MACOS
    if (KdeConnectClient *client = env.phones)
        phones = [client] { return runningPhones(client); };
#endif
    m_channelChoice = std::make_unique<ChannelChoice>(*m_settings, *m_runner, phones);
    m_phoneCheck = std::make_unique<PhoneCheck>(*m_runner, *env.clock);
    applyChannel();
    connect(m_settings.get(), &Settings::configChanged, this, &AppModel::applyChannel);
    connect(m_runner.get(), &Runner::stateChanged, this, &AppModel::applyChannel);
    connect(m_testSend.get(), &TestSend::testingChanged, this, &AppModel::applyChannel);
    connect(m_phoneCheck.get(), &PhoneCheck::finished, this, &AppModel::applyChannel);
    m_recipients->setReplyTracker(m_replies.get());
    // The opt-outs are read when start-up begins, after the window's first frame: before it nothing but the
    // settings is read.
    // Replies come in while the user is away; coming back is when they want to see them.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, m_replies.get(), [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                m_replies->refresh();
        });
    }
    m_firstStart = std::make_unique<FirstStartFlow>(*m_settings, *m_recipients, *m_history, *env.clock);
    m_desktop = std::make_unique<Desktop>(env.workspace, *env.clock, *m_settings);
    connect(m_settings.get(), &Settings::configChanged, this, &AppModel::configChanged);
    auto raise = [this](const QString &message) { setAlert(message); };
    connect(m_recipients.get(), &RecipientsController::alertRaised, this, raise);
    connect(m_runController.get(), &RunController::alertRaised, this, raise);
    connect(m_replies.get(), &ReplyTracker::alertRaised, this, raise);
    connect(m_settings.get(), &Settings::saveFailed, this, [this](const QString &problem) {
        setAlert(QStringLiteral("Parlane couldn't save its settings to %1: %2. Your changes hold until Parlane "
                                "quits; each further change tries to save them again.")
                     .arg(QDir::toNativeSeparators(AppFolder::configFile()), problem));
    });
    if (m_damagedSettings) {
        setAlert(QStringLiteral("Parlane couldn't read its settings file, so it started with the default settings. "
                                "The old file is kept as %1.")
                     .arg(QDir::toNativeSeparators(*m_damagedSettings)));
    }
}

AppConfig AppModel::loadSettings(Clock &clock, std::optional<QString> *damaged)
{
    return AppConfig::loadKeepingDamaged(AppFolder::configFile(), clock.now(), damaged);
}

void AppModel::applyChannel()
{
    // The channel a run, a test send or a check with the phone holds on to stays until it is over.
    if (m_runner->isActive() || m_testSend->testing() || (m_phoneCheck && m_phoneCheck->checking()))
        return;
    // Told last, once the runner has its channel.
    const auto told = qScopeGuard([this] {
        if (m_phoneCheck)
            m_phoneCheck->channelChanged();
    });
    const std::optional<AppConfig::SendingPhone> &phone = config().sendingPhone;
#ifndef Q_OS_MACOS
    if (phone && m_env.phones) {
        if (!m_phoneChannel || m_phoneChannel->deviceId() != phone->deviceId || m_phoneChannel->name() != phone->name) {
            auto channel
                = std::make_unique<KdeConnectChannel>(*m_env.phones, *m_env.clock, phone->deviceId, phone->name);
            // A reply on the phone is seen at once, not at the next minute's look.
            connect(channel.get(), &KdeConnectChannel::messagesChanged, m_replies.get(), &ReplyTracker::refresh);
            m_runner->setChannel(*channel);
            m_testSend->setChannel(channel.get());
            m_replies->setChannel(channel.get());
            m_phoneChannel = std::move(channel);
        }
        m_runner->setChannel(*m_phoneChannel);
        m_testSend->setChannel(m_phoneChannel.get());
        m_replies->setChannel(m_phoneChannel.get());
        return;
    }
#endif
    Q_UNUSED(phone);
    m_runner->setChannel(*m_messagesChannel);
    m_testSend->setChannel(nullptr);
    m_replies->setChannel(nullptr);
}

AppModel::~AppModel()
{
    // The feature objects go before the settings they hold on to; what typing left unsaved is written.
    m_desktop.reset();
    m_firstStart.reset();
    m_testSend.reset();
    m_phoneCheck.reset();
    m_channelChoice.reset();
    m_runController.reset();
    m_recipients.reset();
    m_composer.reset();
    m_history.reset();
    m_settings->flush();
}

const AppConfig &AppModel::config() const
{
    return m_settings->config();
}

void AppModel::setConfig(const AppConfig &config)
{
    m_settings->setConfig(config);
}

void AppModel::setAlert(std::optional<QString> alert)
{
    if (m_alert == alert)
        return;
    m_alert = std::move(alert);
    emit alertChanged();
}

void AppModel::setBootstrapped(bool on)
{
    if (m_bootstrapped == on)
        return;
    m_bootstrapped = on;
    m_firstStart->setStartedUp(on);
    emit bootstrappedChanged();
}

void AppModel::bootstrap()
{
    if (m_bootstrapStarted)
        return;
    // The task runs on by itself; the window does not wait for it.
    bootstrapTask();
}

QCoro::Task<> AppModel::bootstrapTask()
{
    m_bootstrapStarted = true;
    QPointer<AppModel> self(this);
    // The people come first: their notices are worded against the sending number the settings hold, and
    // follow the one the history check may choose when it ends (no row moves, no check changes). The check
    // and the first look for replies read the whole history; run beside the list's read they would slow
    // it, and nothing of the people waits for them.
    QCoro::Task<> optOutsRead = m_replies->loadTask();
    // A plan kept from the last session brings its run name: the list is read under it.
    QCoro::Task<> planRead = m_runController->restorePlanTask();
    const bool allowed = co_await m_recipients->requestAccess();
    if (!self)
        co_return;
    if (!allowed) {
        co_await optOutsRead;
        co_await planRead;
        if (!self)
            co_return;
        m_replies->refresh();
        co_await m_history->refreshTask();
        if (self)
            setBootstrapped(true);
        co_return;
    }
    // All Contacts needs no list read to be found or named: its people come with the lists. Any other list
    // is looked for among the lists first, and All Contacts chosen when it is gone.
    const bool listsRead = !m_recipients->isAllContacts();
    if (listsRead) {
        co_await m_recipients->loadListsTask();
        if (!self)
            co_return;
    }
    if (!m_recipients->selectedList()) {
        AppConfig c = config();
        c.selectedListId = kAllContactsID;
        setConfig(c);
    }
    co_await planRead;
    if (!self)
        co_return;
    m_plan->setRunName(m_recipients->proposedRunName());
    // Who asked not to be texted decides who may be checked: read before the people, so no check is taken
    // back after they show.
    co_await optOutsRead;
    if (!self)
        co_return;
    const QString region = phoneRegion();
    QCoro::Task<> peopleRead = m_recipients->loadRecipientsTask();
    // The lists also come with the people, but read alone they come sooner: the sidebar's rows are then
    // made in a turn of their own, not in the one that makes the first people's.
    if (!listsRead)
        m_recipients->loadLists();
    co_await peopleRead;
    if (!self)
        co_return;
    m_replies->refresh();
    co_await m_history->refreshTask();
    if (!self)
        co_return;
    // Without a region chosen, a sending number the check chose brings its country's region: the people's
    // numbers are then read in another region, which takes a read of the list, not a new wording.
    if (phoneRegion() != region) {
        co_await m_recipients->loadRecipientsTask();
        if (!self)
            co_return;
    }
    m_replies->refreshEveryMinute();
    setBootstrapped(true);
}

QDateTime AppModel::timeValue(ClockField field) const
{
    return m_settings->timeToday(field == ClockField::sendingStart ? config().sendingStart : config().sendingEnd);
}

void AppModel::setTime(const QDateTime &time, ClockField field)
{
    m_settings->setTimeFor(
        time, field == ClockField::sendingStart ? QStringLiteral("sendingStart") : QStringLiteral("sendingEnd"));
}

void AppModel::openFullDiskAccessSettings()
{
    m_desktop->openFullDiskAccessSettings();
}

void AppModel::openContactsSettings()
{
    m_desktop->openContactsSettings();
}

void AppModel::openSettingsWindow()
{
    m_desktop->openSettingsWindow();
}

void AppModel::quitApplication()
{
    m_desktop->quit();
}
