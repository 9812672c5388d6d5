// parlane-phone-shots FOLDER: the screenshots of sending through the phone, made against the real KDE Connect
// daemon and the fake phone: the settings window with the phone chosen (FOLDER/settings-phone.png) and the
// activity of a run through it, with texts the phone reported sent and one it did not report
// (FOLDER/activity-phone.png), with Check with the Phone under it. Run with QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software.

#include "Await.h"
#include "KdeConnectRig.h"

#include <AppModel.h>
#include <ChannelChoice.h>
#include <CountingKeepAwake.h>
#include <FakeScriptRunner.h>
#include <FixedAliasSource.h>
#include <HistoryAccess.h>
#include <KdeConnectClient.h>
#include <MemoryContactStore.h>
#include <PhoneCheck.h>
#include <ParlaneApp.h>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <RecipientsController.h>
#include <RecordingWorkspace.h>
#include <ReplyTracker.h>
#include <Runner.h>
#include <SequenceRandomSource.h>
#include <Settings.h>
#include <SystemClock.h>
#include <TestHome.h>
#include <TestSend.h>
#include <cstdio>

namespace {

// The number ending in 502 stays silent and the others are reported sent, which gives the activity
// picture both kinds of row.
const QByteArray kScenario = R"({
  "settleAfterMs": 150,
  "default": {"outcome": "sent", "outboxFirst": false},
  "recipients": {
    "+4915100000502": {"outcome": "silent"}
  }
})";

// The screen in a window of its own, drawn and saved; false when it could not be.
bool shoot(
    QQmlEngine &engine, const QString &file, const QVariantMap &properties, const QSize &size, const QString &path)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Parlane/") + file));
    // Null both when the component could not be created and when its root is not an Item;
    // errorString() has text for the first case.
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
    if (!item) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.setColor(QColor(QStringLiteral("#f5f5f7")));
    window.resize(size);
    // This sets the visual parent only. Ownership stays with this function, so the item is deleted
    // by hand below, while the window still exists.
    item->setParentItem(window.contentItem());
    item->setPosition(QPointF(16, 16));
    // Leaves a margin of 16 on each side: a window of 560 by 900 gives an item of 528 by 868.
    item->setSize(QSizeF(size.width() - 32, size.height() - 32));
    window.show();
    // Runs the event loop so the scene is laid out and drawn before it is grabbed.
    QTest::qWait(500);
    // The folder is not created here, so a missing one makes save() return false.
    const bool saved = window.grabWindow().save(path);
    delete item;
    return saved;
}

} // namespace

// Returns 2 for a missing argument, 1 when the setup, the run or a picture failed, and 0 when both
// pictures were saved.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: parlane-phone-shots FOLDER\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The controls style has to be chosen before any QML that imports the controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    ParlaneApp::registerTypes();

    TestHome home;
    KdeConnectRig rig;
    QString error;
    if (!rig.startPaired(kScenario, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The client and the objects below are handed to the model by pointer. They are declared
    // before it, so they are destroyed after it.
    KdeConnectClient client(rig.bus());
    SystemClock clock;
    SequenceRandomSource random;
    FakeScriptRunner scripts;
    FixedAliasSource aliases;
    CountingKeepAwake awake;
    RecordingWorkspace workspace;
    AppModel::Environment environment { &clock, &random, &scripts, &aliases, &awake, &workspace };
    environment.phones = &client;
    AppModel model(environment, std::make_unique<MemoryContactStore>());
    // Both tasks are finished before the phone is chosen and the first picture is taken, so
    // neither is still under way while the settings are drawn.
    await(model.replies()->loadTask());
    await(model.channelChoice()->refreshTask());
    model.channelChoice()->choose(rig.phone().deviceId());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The keys are the initial properties of the QML root. This picture is taken before the run
    // starts, so it shows the settings with no run under way.
    const bool settingsShot = shoot(engine, QStringLiteral("SettingsView.qml"),
        { { QStringLiteral("settings"), QVariant::fromValue(model.settingsObject()) },
            { QStringLiteral("recipients"), QVariant::fromValue(model.recipients()) },
            { QStringLiteral("history"), QVariant::fromValue(model.history()) },
            { QStringLiteral("testSend"), QVariant::fromValue(model.testSend()) },
            { QStringLiteral("runner"), QVariant::fromValue(model.runner()) },
            { QStringLiteral("channelChoice"), QVariant::fromValue(model.channelChoice()) } },
        QSize(560, 900), out.filePath(QStringLiteral("settings-phone.png")));

    Runner &runner = *model.runner();
    AppConfig config = model.config();
    // Equal limits leave no range for a random delay, which keeps the run short and even.
    config.delayMin = config.delayMax = 0.2;
    config.verifyWait = 2;
    config.sendingStart.clear();
    // The second number is the silent one of the scenario; the other two fall under its default,
    // "sent".
    runner.start(QStringLiteral("Spring party"),
        { { QStringLiteral("Ana Souza"), QStringLiteral("+4915100000501"), QStringLiteral("Hi Ana, see you Friday?") },
            { QStringLiteral("Ben Okafor"), QStringLiteral("+4915100000502"),
                QStringLiteral("Hi Ben, see you Friday?") },
            { QStringLiteral("Chloe Martin"), QStringLiteral("+4915100000503"),
                QStringLiteral("Hi Chloe, see you Friday?") } },
        config);
    // The look for the unreported text after the last one is the engine's; the shot needs only the rows.
    if (!QTest::qWaitFor([&] { return runner.message() == QStringLiteral("Checking the last sends."); }, 60000)) {
        // Reached when the runner's message has not become exactly that sentence within 60
        // seconds, so a change of its wording ends up here too.
        std::fputs("the run did not come to its last look\n", stderr);
        return 1;
    }
    runner.stop();
    // stop() only asks for the end. Waiting for the run's task, which is moved out of the runner,
    // makes sure the run is over before its rows are drawn.
    await(std::move(*runner.runTask()));
    const bool activityShot = shoot(engine, QStringLiteral("ActivityView.qml"),
        { { QStringLiteral("runner"), QVariant::fromValue(model.runner()) },
            { QStringLiteral("replies"), QVariant::fromValue(model.replies()) },
            { QStringLiteral("phoneCheck"), QVariant::fromValue(model.phoneCheck()) } },
        QSize(460, 300), out.filePath(QStringLiteral("activity-phone.png")));
    // The activity picture is attempted even when the settings picture failed; success needs both.
    return settingsShot && activityShot ? 0 : 1;
}
