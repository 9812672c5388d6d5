import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Parlane
import Parlane.App

// The application's main window with its menus, its alert, and the settings window: each screen is made
// with the feature objects of the application it shows. There is one main window: the menus offer no way
// to open another.
ApplicationWindow {
    id: window

    property AppModel model: ParlaneApp.model
    readonly property Runner runner: model.runner
    property alias content: content
    property alias settingsWindow: settingsWindow
    property alias alert: alert
    property alias quitConfirmation: quitConfirmation
    property alias quitPlanConfirmation: quitPlanConfirmation
    property alias lateStart: lateStart
    property alias changePlan: changePlan
    // Where the menus are: the application decides (a Mac's menu bar or the window's); a test may say.
    property bool systemMenuBar: ParlaneApp.systemMenuBar
    readonly property alias systemMenus: systemMenus

    title: content.windowTitle
    width: 1240
    height: 740
    minimumWidth: 960
    minimumHeight: 580
    visible: true
    color: Theme.windowBackground

    // Quitting during a run asks first; the run's log is written as it goes, so nothing is lost either way.
    property bool askingToQuit: false
    // Quitting with a plan waiting asks too: a closed Parlane sends nothing at the plan's time.
    property bool askingToQuitPlan: false
    property bool quitConfirmed: false
    function requestQuit() {
        if (window.model.plan.waiting && !window.runner.isActive && !window.quitConfirmed) {
            window.askingToQuitPlan = true
            return
        }
        if (window.runner.isActive && !window.quitConfirmed) {
            window.askingToQuit = true
            return
        }
        window.model.desktop.quit()
    }
    onClosing: close => {
        if (window.model.plan.waiting && !window.runner.isActive && !window.quitConfirmed) {
            close.accepted = false
            window.askingToQuitPlan = true
            return
        }
        if (window.runner.isActive && !window.quitConfirmed) {
            close.accepted = false
            window.askingToQuit = true
        }
    }

    function showSettings() {
        settingsView.make()
        settingsWindow.show()
        settingsWindow.raise()
        settingsWindow.requestActivate()
        settingsView.forceActiveFocus()
    }

    // On a Mac the system's menu bar (SystemMenuBar, below) takes this one's place.
    menuBar: window.systemMenuBar ? null : windowMenuBar
    readonly property MenuBar windowMenuBar: MenuBar {
        ShortcutMenu {
            title: "&File"
            Action {
                text: "Settings\u2026"
                shortcut: "Ctrl+,"
                onTriggered: window.showSettings()
            }
            MenuSeparator { }
            Action {
                text: "Add Spreadsheet\u2026"
                shortcut: "Ctrl+O"
                enabled: !window.runner.isActive
                onTriggered: content.sidebar.askForSpreadsheet()
            }
            MenuSeparator { }
            Action {
                text: "Quit Parlane"
                // Spelled out: the standard key is empty on some platforms' themes.
                shortcut: "Ctrl+Q"
                onTriggered: window.requestQuit()
            }
        }
        ShortcutMenu {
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
        ShortcutMenu {
            title: "&Window"
            Action {
                text: "Runs"
                shortcut: "Shift+Ctrl+R"
                onTriggered: content.runs.show()
            }
        }
        ShortcutMenu {
            title: "&Help"
            Action {
                text: "Terms of Use"
                onTriggered: window.model.desktop.openAddress(SitePages.terms)
            }
            Action {
                text: "Pacing and Safeguards"
                onTriggered: window.model.desktop.openAddress(SitePages.safeguards)
            }
        }
    }

    ContentView {
        id: content
        anchors.fill: parent
        settings: window.model.settings
        recipients: window.model.recipients
        composer: window.model.composer
        history: window.model.history
        runController: window.model.runController
        replies: window.model.replies
        firstStart: window.model.firstStart
        runner: window.runner
        desktop: window.model.desktop
        channelChoice: window.model.channelChoice
        phoneCheck: window.model.phoneCheck
    }

    // A spreadsheet dropped on the window is added as a list.
    DropArea {
        anchors.fill: parent
        enabled: !window.runner.isActive
        onDropped: drop => window.model.recipients.addDroppedFiles(drop.urls)
    }

    // The application's alert: its message, one "OK", and any way of dismissing it clears the message.
    MessageDialog {
        id: alert
        objectName: "alert"
        title: "Parlane"
        text: window.model.alert
        symbol: "exclamationmark.triangle.fill"
        width: 340
        shown: window.model.hasAlert
        onDismissed: window.model.alert = ""

        PushButton {
            objectName: "alertOK"
            text: "OK"
            role: "prominent"
            controlSize: "large"
            onClicked: alert.close()
            Layout.fillWidth: true
        }
    }

    // "Quit anyway?" during a run; Keep Sending is the default.
    MessageDialog {
        id: quitConfirmation
        objectName: "quit"
        title: "A run is in progress. Quit anyway?"
        text: "The run's log is already saved: everyone texted so far is recorded, and a later run under the same name skips them. The people not texted yet stay unsent."
        width: 380
        shown: window.askingToQuit
        onDismissed: window.askingToQuit = false

        PushButton {
            objectName: "keepSending"
            text: "Keep Sending"
            role: "prominent"
            onClicked: quitConfirmation.close()
            // The two halves of the row alike, whatever their titles.
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        PushButton {
            objectName: "quitAnyway"
            text: "Quit"
            role: "destructive"
            onClicked: {
                window.quitConfirmed = true
                quitConfirmation.close()
                window.model.desktop.quit()
            }
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
    }

    // "Quit anyway?" with a plan waiting; staying open is the default.
    MessageDialog {
        id: quitPlanConfirmation
        objectName: "quitPlan"
        title: window.model.runController.quitQuestion
        text: "Parlane will ask about it when it next opens."
        width: 380
        shown: window.askingToQuitPlan
        onDismissed: window.askingToQuitPlan = false

        PushButton {
            objectName: "keepOpen"
            text: "Keep Open"
            role: "prominent"
            onClicked: quitPlanConfirmation.close()
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        PushButton {
            objectName: "quitPlanAnyway"
            text: "Quit"
            role: "destructive"
            onClicked: {
                window.quitConfirmed = true
                quitPlanConfirmation.close()
                window.model.desktop.quit()
            }
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
    }

    // A plan whose time passed while Parlane was closed or the computer slept starts only when asked to.
    MessageDialog {
        id: lateStart
        objectName: "lateStart"
        title: window.model.runController.lateStartQuestion
        text: window.model.runController.planLine
        width: 380
        shown: window.model.runController.askingLateStart
        onDismissed: if (window.model.runController.askingLateStart) window.model.runController.notNow()

        PushButton {
            objectName: "lateNotNow"
            text: "Not Now"
            onClicked: {
                window.model.runController.notNow()
                lateStart.close()
            }
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        PushButton {
            objectName: "lateStartNow"
            text: "Start Now"
            role: "prominent"
            onClicked: {
                lateStart.close()
                window.model.runController.startPlanNow()
            }
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
    }

    // An edit of what a waiting plan froze asks first; keeping the plan is the default.
    MessageDialog {
        id: changePlan
        objectName: "changePlan"
        title: "Change the planned run?"
        text: window.model.runController.changeQuestion
        width: 400
        shown: window.model.plan.askingToChange
        onDismissed: window.model.plan.keep()

        PushButton {
            objectName: "keepPlan"
            text: "Keep Plan"
            role: "prominent"
            onClicked: changePlan.close()
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        PushButton {
            objectName: "changePlanAnyway"
            text: "Change"
            onClicked: {
                window.model.runController.cancelPlan()
                changePlan.close()
            }
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
    }

    Window {
        id: settingsWindow
        title: "Settings"
        transientParent: null
        width: 500
        height: Math.max(200, settingsView.implicitHeight)
        minimumWidth: 500
        maximumWidth: 500
        color: Theme.windowBackground
        // The window's keys (Tab, Escape) need a focus inside it from the start.
        onActiveChanged: if (active && !activeFocusItem) settingsView.forceActiveFocus()
        // The screen is loaded by its address, not named here: a name would bring its imports (the file
        // dialogs among them) into the main window's first frame.
        onClosing: settingsView.item?.closePopups()
        onVisibleChanged: if (visible) settingsView.make()

        // A settings window closes as the desktop's do: Escape, or the Close keys.
        Shortcut {
            sequences: ["Ctrl+W"]
            context: Qt.WindowShortcut
            onActivated: settingsWindow.close()
        }

        // The window's contents are made the first time it is shown: most starts never open it, and the
        // main window's first frame would wait for them.
        Loader {
            id: settingsView
            anchors.fill: parent
            active: false
            focus: true

            function make() {
                if (settingsView.active)
                    return
                settingsView.active = true
                settingsView.setSource(Qt.resolvedUrl("../SettingsView.qml"), {
                    focus: true,
                    settings: window.model.settings,
                    recipients: window.model.recipients,
                    history: window.model.history,
                    testSend: window.model.testSend,
                    runner: window.runner,
                    channelChoice: window.model.channelChoice
                })
            }

            // Escape comes as a key that nothing inside took, so an open drop-down closes first and the
            // main window's sheets keep their own Escape.
            Keys.onEscapePressed: settingsWindow.close()
        }
    }

    // The system's menu bar, where the application uses one. Made from its file only then: its menus bring
    // the platform's menu types (and with them the widgets library) that no other screen needs, so naming it
    // here would load them before every first frame.
    QtObject {
        id: systemMenus
        property QtObject object: null
        readonly property bool wanted: window.systemMenuBar
        onWantedChanged: systemMenus.follow()
        Component.onCompleted: systemMenus.follow()

        function follow() {
            if (systemMenus.wanted && !systemMenus.object) {
                const made = Qt.createComponent(Qt.resolvedUrl("SystemMenuBar.qml")).createObject(window, {
                    model: window.model
                })
                made.settingsRequested.connect(window.showSettings)
                made.spreadsheetRequested.connect(() => content.sidebar.askForSpreadsheet())
                made.quitRequested.connect(window.requestQuit)
                made.runsRequested.connect(() => content.runs.show())
                systemMenus.object = made
            } else if (!systemMenus.wanted && systemMenus.object) {
                systemMenus.object.destroy()
                systemMenus.object = null
            }
        }
    }

    Connections {
        target: ParlaneApp
        function onSettingsWindowRequested() { window.showSettings() }
    }
}
