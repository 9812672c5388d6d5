#include "AppLog.h"
#include "AppModel.h"
#include "CommandLine.h"
#include "DesktopWorkspace.h"
#include "ParlaneApp.h"
#include "StartupMarks.h"
#include "TerminationSignals.h"

#include <AppFolder.h>
#include <MessagesDB.h>
#include <PhoneLibrary.h>
#include <ProcessScriptRunner.h>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThreadPool>
#include <ReportCommand.h>
#include <Settings.h>
#include <SingleInstance.h>
#include <SystemClock.h>
#include <SystemRandomSource.h>
#ifdef Q_OS_MACOS
#include <MacAliasSource.h>
#include <MacContactStore.h>
#include <MacKeepAwake.h>
#include <MacWorkspace.h>
#else
#include <DBusKeepAwake.h>
#include <KdeConnectClient.h>
#include <PreferencesAliasSource.h>
#include <VCardContactStore.h>
#endif
#include <cstdio>
#ifndef Q_OS_MACOS
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_MACOS
// Without a session bus in the environment, libdbus would start one of its own for the first of Qt's D-Bus
// users (the keep-awake seam, the accessibility bridge, the platform theme), and it would outlive the
// application. Pointed at the place the user's bus has when there is one, it connects there or nowhere.
void neverStartASessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = "/run/user/" + QByteArray::number(::getuid());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
}
#endif

} // namespace

// The application's wiring: where the history, the data folder and the Messages program are is decided
// here, once.
int main(int argc, char *argv[])
{
    StartupMarks::mark("main");
    const QDir home = QDir::home();
    const QString history = home.filePath(QStringLiteral("Library/Messages/chat.db"));
    const QString aliasesFile = home.filePath(QStringLiteral("Library/Preferences/com.apple.madrid.json"));
    // The folder that holds the data folder, for the tests: HOME moves the history on both systems, but a
    // Mac's per-user folders never follow it, so a test names this one outright.
    if (const QString support = qEnvironmentVariable("PARLANE_SUPPORT_FOLDER"); !support.isEmpty())
        AppFolder::setApplicationSupportFolder(QDir(support).absolutePath());
    // Answered before any application object: --help, --version and a mistake need no display.
    const CommandLine::Request request = CommandLine::read(argc, argv);
    if (request.action == CommandLine::Action::Report)
        return ReportCommand::run(argc, argv, history, aliasesFile);
    if (request.action != CommandLine::Action::Window)
        return CommandLine::answer(request);

#ifndef Q_OS_MACOS
    neverStartASessionBus();
#endif
    QGuiApplication app(argc, argv);
    StartupMarks::mark("application");
    QGuiApplication::setApplicationName(QStringLiteral("Parlane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Parlane"));
    QGuiApplication::setApplicationVersion(CommandLine::version());
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    // Before anything reads the data folder: a second copy only brings the first one forward.
    SingleInstance instance(AppFolder::path());
    if (!instance.claim()) {
        if (const std::optional<QString> problem = instance.writeProblem()) {
            std::fputs(qUtf8Printable(*problem + QLatin1Char('\n')), stderr);
            return 1;
        }
        if (instance.bringRunningToFront())
            return 0;
        std::fputs("Parlane is already running.\n", stderr);
        return 1;
    }

    // The phone library's tables are read on a worker while the window is made: the first frame shows the
    // sending number, and would otherwise wait for them on this thread.
    QThreadPool::globalInstance()->start([] { PhoneLibrary::load(); });
    MessagesDB::setLocation(history);
    StartupMarks::mark("single-instance");

    SystemClock clock;
    SystemRandomSource random;
#ifdef Q_OS_MACOS
    ProcessScriptRunner scripts(QStringLiteral("/usr/bin/osascript"), { QStringLiteral("-") });
    MacAliasSource aliases;
    MacKeepAwake keepAwake;
    MacWorkspace workspace;
    auto contactStore = std::make_unique<MacContactStore>();
#else
    ProcessScriptRunner scripts(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("parlane-messages-sim")));
    PreferencesAliasSource aliases(aliasesFile);
    DBusKeepAwake keepAwake;
    DesktopWorkspace workspace;
    auto contactStore = std::make_unique<VCardContactStore>(AppFolder::contactsFolder());
    // The user's Android phone, where KDE Connect runs; Parlane lists phones only from a daemon that runs.
    KdeConnectClient phones(QDBusConnection::sessionBus());
#endif

    AppModel::Environment environment { &clock, &random, &scripts, &aliases, &keepAwake, &workspace };
#ifndef Q_OS_MACOS
    environment.phones = &phones;
#endif
    AppModel model(environment, std::move(contactStore));
    // However the application ends its event loop, what typing left unsaved is written first.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &model, [&model] { model.settings().flush(); });

    StartupMarks::mark("model");
    ParlaneApp parlane(&model);
    QObject::connect(
        &workspace, &DesktopWorkspace::settingsWindowRequested, &parlane, &ParlaneApp::settingsWindowRequested);
#ifdef Q_OS_MACOS
    QObject::connect(&parlane, &ParlaneApp::aboutPanelRequested, &workspace, &MacWorkspace::showAboutPanel);
#endif

    // The screens are linked in statically: their types are registered here, their files come from the
    // resources.
    ParlaneApp::registerTypes();
    QQmlApplicationEngine engine;
    StartupMarks::mark("engine");
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Parlane/App/Main.qml")));
    StartupMarks::mark("main-window-qml");
    if (engine.rootObjects().isEmpty())
        return 1;

    // The window shows in its loading state first; start-up begins once it has drawn its first frame.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (window) {
        QObject::connect(&instance, &SingleInstance::activationRequested, window, [window] {
            if (window->visibility() == QWindow::Minimized || window->visibility() == QWindow::Hidden)
                window->showNormal();
            window->raise();
            window->requestActivate();
        });
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &model, [] { StartupMarks::mark("first-frame"); },
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
        QObject::connect(window, &QQuickWindow::frameSwapped, &model, &AppModel::bootstrap,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    } else {
        qCWarning(lcApp) << "the main window is not a Quick window; starting up at once";
        model.bootstrap();
    }
    return app.exec();
}
