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

    // Quitting during a run asks first; the run's log is written as it goes, so nothing is lost either way.
    property bool quitConfirmed: false
    function requestQuit() {
        if (window.runner.isActive && !window.quitConfirmed) {
            quitConfirmation.open()
            return
        }
        window.model.quitApplication()
    }
    onClosing: (close) => {
        if (window.runner.isActive && !window.quitConfirmed) {
            close.accepted = false
            quitConfirmation.open()
        }
    }
    property alias quitConfirmation: quitConfirmation

    function showSettings() {
        settingsWindow.show()
        settingsWindow.raise()
        settingsWindow.requestActivate()
        settingsLoader.forceActiveFocus()
    }

    menuBar: MenuBar {
        Menu {
            title: "&File"
            delegate: ShortcutMenuItem { }
            Action {
                text: "Settings\u2026"
                shortcut: "Ctrl+,"
                onTriggered: window.showSettings()
            }
            MenuSeparator { }
            Action {
                text: "Quit Parlane"
                // Spelled out: the standard key is empty on some platforms' themes.
                shortcut: "Ctrl+Q"
                onTriggered: window.requestQuit()
            }
        }
        Menu {
            title: "&People"
            delegate: ShortcutMenuItem { }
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
            delegate: ShortcutMenuItem { }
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
        // The window's keys (Tab, Escape) need a focus inside it from the start.
        onActiveChanged: if (active && !activeFocusItem) settingsLoader.forceActiveFocus()

        SheetLoader {
            id: settingsLoader
            anchors.fill: parent
            sourceComponent: Component { SettingsView { model: window.model; runner: window.runner } }

            // A settings window closes as the desktop's do: Escape, or the Close keys. Escape is held by
            // the main window's sheets as well, so it is taken here only while this window is in front.
            Shortcut {
                sequences: ["Ctrl+W"]
                context: Qt.WindowShortcut
                onActivated: settingsWindow.close()
            }
            Shortcut {
                sequence: "Escape"
                context: Qt.ApplicationShortcut
                enabled: settingsWindow.active
                onActivated: settingsWindow.close()
                onActivatedAmbiguously: settingsWindow.close()
            }
        }
    }

    // "Quit anyway?" during a run.
    Dialog {
        id: quitConfirmation
        objectName: "quitConfirmation"
        title: "A run is in progress. Quit anyway?"
        header: null
        footer: null
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 380
        modal: true
        focus: true
        padding: 20
        closePolicy: Popup.CloseOnEscape
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.18) }
        background: Rectangle {
            radius: 10
            color: Theme.windowBackground
            border.color: Qt.rgba(0, 0, 0, 0.16)
        }
        contentItem: ColumnLayout {
            spacing: 10
            Label {
                textFormat: Text.PlainText
                objectName: "quitTitle"
                text: "A run is in progress. Quit anyway?"
                font: Theme.headline
                color: Theme.label
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
            }
            Label {
                textFormat: Text.PlainText
                objectName: "quitText"
                text: "The run's log is already saved: everyone texted so far is recorded, and a later run under the same name skips them. The people not texted yet stay unsent."
                font: Theme.callout
                color: Theme.secondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 8
                Layout.topMargin: 6
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                PushButton {
                    objectName: "keepSending"
                    text: "Keep Sending"
                    focus: true
                    onClicked: quitConfirmation.close()
                    Keys.onReturnPressed: quitConfirmation.close()
                }
                PushButton {
                    objectName: "quitAnyway"
                    text: "Quit"
                    role: "destructive"
                    onClicked: {
                        window.quitConfirmed = true
                        quitConfirmation.close()
                        window.model.quitApplication()
                    }
                }
            }
        }
    }

    Connections {
        target: ParlaneApp
        function onSettingsWindowRequested() { window.showSettings() }
    }
}
