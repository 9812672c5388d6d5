// The Qt Quick Test program for every screen. Each tests/ui/tst_*.qml file is one or more TestCases.
//
// How a test reaches its world:
//
//     import QtQuick
//     import QtTest
//     import Parlane        // the application's screens and C++ types, exactly as the app loads them
//     import ParlaneTest    // the singleton Fixture (tests/ui/UiFixture.h)
//
//     TestCase {
//         visible: true   // a TestCase is invisible by default, and so is everything made inside it
//         width: 1240; height: 740
//         when: windowShown
//         function init() { Fixture.setUp({ sender: "" }) }   // a fresh home, address book, history, model
//         Component { id: view; ContentView { model: Fixture.model; runner: Fixture.runner } }
//         function test_x() {
//             const v = createTemporaryObject(view, this)        // gone before the next setUp()
//             Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.paused, 600000) // virtual time
//             grabImage(v).save(Fixture.shotPath("main-paused"))  // <build>/tests/ui/screenshots/…png
//         }
//     }
//
// Fixture.setUp(options) takes the options listed in UiFixture.h; it starts the model up (bootstrap) on
// virtual time. Messages is played in-process: texts are accepted and recorded in the fixture history,
// and settle 3 s later on the user's main line, unless refuseNextSends() or neverSettle() say otherwise.
// Fixture.openedUrls and Fixture.settingsRaised tell what the model asked of the desktop.
#include "UiFixture.h"

#include <ParlaneApp.h>

#include <QGuiApplication>
#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>

class UiTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        ParlaneApp::registerTypes();
        // One fixture for the whole program (every test file gets a new engine); QML must not delete it.
        qmlRegisterSingletonType<UiFixture>(
            "ParlaneTest", 1, 0, "Fixture", [this](QQmlEngine *, QJSEngine *) -> QObject * {
                QQmlEngine::setObjectOwnership(&m_fixture, QQmlEngine::CppOwnership);
                return &m_fixture;
            });
    }

    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }

    void cleanupTestCase() { m_fixture.setUp({ { QStringLiteral("bootstrap"), false } }); }

private:
    UiFixture m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(parlane_ui, UiTestSetup)

#include "UiTestSetup.moc"
