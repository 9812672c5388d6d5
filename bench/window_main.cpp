// The start-up harness: the application's own wiring (as src/ui/main.cpp does it) with a probe on the main
// window's frames, or, with --empty, an empty Qt Quick window as the floor. Prints, to standard output,
// "first" at the first frame on screen, "full" at the first frame that shows the loaded list, then its
// peak resident size as "hwm <KiB>", and quits. The starting process measures the time.

#include "DesktopWorkspace.h"
#include "ParlaneApp.h"

#include <AppFolder.h>
#include <AppModel.h>
#include <DBusKeepAwake.h>
#include <MessagesDB.h>
#include <PreferencesAliasSource.h>
#include <ProcessScriptRunner.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <SystemClock.h>
#include <SystemRandomSource.h>
#include <VCardContactStore.h>
#include <atomic>
#include <cstdio>

void qml_register_types_Parlane();

namespace {

QByteArray highWaterMark()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first();
        }
    }
    return "0";
}

void say(const char *what)
{
    std::fprintf(stdout, "%s\n", what);
    std::fflush(stdout);
}

// Watches one window's frames. Frames may be rendered on the render thread: the readiness flag is set on
// the main thread and taken over while the two threads are in step (afterSynchronizing), so "full" is a
// frame whose scene was built from the loaded list.
class FrameProbe
{
public:
    FrameProbe(QQuickWindow *window, bool needsData)
        : m_needsData(needsData)
    {
        QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [this] {
                if (m_ready.load())
                    m_synced.store(true);
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                if (!m_first.exchange(true))
                    say("first");
                if ((!m_needsData || m_synced.load()) && !m_full.exchange(true)) {
                    say("full");
                    QMetaObject::invokeMethod(
                        qApp, [] { finish(); }, Qt::QueuedConnection);
                }
            },
            Qt::DirectConnection);
    }
    void setReady() { m_ready.store(true); }

    static void finish()
    {
        const QByteArray line = "hwm " + highWaterMark();
        say(line.constData());
        QCoreApplication::exit(0);
    }

private:
    bool m_needsData;
    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_synced { false };
    std::atomic<bool> m_first { false };
    std::atomic<bool> m_full { false };
};

QQuickWindow *firstWindow(QQmlApplicationEngine &engine)
{
    for (QObject *o : engine.rootObjects()) {
        if (auto *w = qobject_cast<QQuickWindow *>(o))
            return w;
    }
    return nullptr;
}

int runEmpty(QGuiApplication &app)
{
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1240; height: 740; visible: true; color: \"white\" }");
    QQuickWindow *window = firstWindow(engine);
    if (!window)
        return 1;
    FrameProbe probe(window, false);
    window->update();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const bool empty = argc > 1 && QByteArray(argv[1]) == "--empty";
    QGuiApplication app(argc, argv);
    // A harness that never gets its frame must not hang the benchmark run.
    QTimer::singleShot(60000, &app, [] {
        say("timeout");
        QCoreApplication::exit(2);
    });
    if (empty)
        return runEmpty(app);

    // From here on: src/ui/main.cpp, step for step.
    QGuiApplication::setApplicationName(QStringLiteral("Parlane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Parlane"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    const QDir home = QDir::home();
    MessagesDB::setLocation(home.filePath(QStringLiteral("Library/Messages/chat.db")));

    SystemClock clock;
    SystemRandomSource random;
    ProcessScriptRunner scripts(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("parlane-messages-sim")));
    PreferencesAliasSource aliases(home.filePath(QStringLiteral("Library/Preferences/com.apple.madrid.json")));
    DBusKeepAwake keepAwake;
    DesktopWorkspace workspace;

    AppModel model({ &clock, &random, &scripts, &aliases, &keepAwake, &workspace },
        std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));

    ParlaneApp parlane(&model);
    QObject::connect(
        &workspace, &DesktopWorkspace::settingsWindowRequested, &parlane, &ParlaneApp::settingsWindowRequested);

    qml_register_types_Parlane();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The probe must be on the window before its first frame: hook it as soon as the engine makes it.
    std::unique_ptr<FrameProbe> probe;
    auto check = [&] {
        if (probe && model.bootstrapped() && !model.loading() && !model.recipients().isEmpty())
            probe->setReady();
    };
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [&](QObject *object, const QUrl &) {
        if (auto *w = qobject_cast<QQuickWindow *>(object); w && !probe) {
            probe = std::make_unique<FrameProbe>(w, true);
            check();
        }
    });
    QObject::connect(&model, &AppModel::bootstrappedChanged, &app, check);
    QObject::connect(&model, &AppModel::loadingChanged, &app, check);
    QObject::connect(&model, &AppModel::recipientsChanged, &app, check);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Parlane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
