import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Parlane
import Parlane.App

// The application's main window with its menus, and the settings window. There is one main window: the
// menus offer no way to open another.
ApplicationWindow {
    id: window

    property AppModel model: ParlaneApp.model
    readonly property Runner runner: model.runner
    property alias content: content
    property alias settingsWindow: settingsWindow

    title: content.windowTitle
    width: 1240
    height: 740
    minimumWidth: 960
    minimumHeight: 580
    visible: true
    color: Theme.windowBackground

    function showSettings() {
        settingsWindow.show()
        settingsWindow.raise()
        settingsWindow.requestActivate()
    }

    menuBar: MenuBar {
        Menu {
            title: "&File"
            Action {
                text: "Settings\u2026"
                shortcut: "Ctrl+,"
                onTriggered: window.showSettings()
            }
            MenuSeparator { }
            Action {
                text: "Quit Parlane"
                shortcut: StandardKey.Quit
                onTriggered: window.model.quitApplication()
            }
        }
        Menu {
            title: "&People"
            Action {
                text: "Select All"
                shortcut: "Shift+Ctrl+A"
                onTriggered: window.model.recipients.selectAll()
            }
            Action {
                text: "Clear Selection"
                shortcut: "Shift+Ctrl+D"
                onTriggered: window.model.recipients.clearSelection()
            }
            MenuSeparator { }
            Action {
                text: "Reload from Contacts"
                shortcut: "Ctrl+R"
                onTriggered: window.model.recipients.loadRecipients()
            }
            MenuSeparator { }
            Action {
                // While a run is paused the same keys resume it (the compose pane's Resume button).
                text: "Send\u2026"
                shortcut: "Ctrl+Return"
                onTriggered: window.runner.state === Runner.State.paused ? window.runner.resume() : window.model.runController.requestSend()
            }
        }
        Menu {
            title: "&Help"
            Action {
                text: "Terms of Use"
                onTriggered: window.model.openAddress(ParlaneApp.termsURL)
            }
            Action {
                text: "Pacing and Safeguards"
                onTriggered: window.model.openAddress(ParlaneApp.safeguardsURL)
            }
        }
    }

    ContentView {
        id: content
        anchors.fill: parent
        model: window.model
        runner: window.runner
    }

    Window {
        id: settingsWindow
        title: "Settings"
        transientParent: null
        width: 500
        height: Math.max(200, settingsLoader.implicitHeight)
        minimumWidth: 500
        maximumWidth: 500
        color: Theme.windowBackground

        SheetLoader {
            id: settingsLoader
            anchors.fill: parent
            sourceComponent: Component { SettingsView { model: window.model; runner: window.runner } }
        }
    }

    Connections {
        target: ParlaneApp
        function onSettingsWindowRequested() { window.showSettings() }
    }
}
