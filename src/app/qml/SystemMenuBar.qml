import QtQuick
import Qt.labs.platform as Platform
import Parlane
import Parlane.App

// The main window's menus as the system's menu bar, where a Mac shows them: the same menus, items and keys as
// the bar drawn in the window (Main.qml), "Ctrl" standing for Command. About, Settings… and Quit carry their
// roles, so macOS moves them into the application menu (an emptied File menu is hidden).
Platform.MenuBar {
    id: bar

    required property AppModel model
    readonly property Runner runner: model.runner

    signal settingsRequested()
    signal spreadsheetRequested()
    signal quitRequested()
    signal runsRequested()

    Platform.Menu {
        objectName: "fileMenu"
        title: "File"
        Platform.MenuItem {
            text: "Settings\u2026"
            shortcut: "Ctrl+,"
            role: Platform.MenuItem.PreferencesRole
            onTriggered: bar.settingsRequested()
        }
        Platform.MenuSeparator { }
        Platform.MenuItem {
            text: "Add Spreadsheet\u2026"
            shortcut: "Ctrl+O"
            enabled: !bar.runner.isActive
            onTriggered: bar.spreadsheetRequested()
        }
        Platform.MenuSeparator { }
        Platform.MenuItem {
            text: "Quit Parlane"
            shortcut: "Ctrl+Q"
            role: Platform.MenuItem.QuitRole
            onTriggered: bar.quitRequested()
        }
    }
    Platform.Menu {
        objectName: "peopleMenu"
        title: "People"
        Platform.MenuItem {
            text: "Select All"
            shortcut: "Shift+Ctrl+A"
            onTriggered: bar.model.recipients.selectAll()
        }
        Platform.MenuItem {
            text: "Clear Selection"
            shortcut: "Shift+Ctrl+D"
            onTriggered: bar.model.recipients.clearSelection()
        }
        Platform.MenuSeparator { }
        Platform.MenuItem {
            text: "Reload from Contacts"
            shortcut: "Ctrl+R"
            onTriggered: bar.model.recipients.loadRecipients()
        }
        Platform.MenuSeparator { }
        Platform.MenuItem {
            // While a run is paused the same keys resume it (the compose pane's Resume button).
            text: "Send\u2026"
            shortcut: "Ctrl+Return"
            onTriggered: bar.runner.state === Runner.State.paused ? bar.runner.resume() : bar.model.runController.requestSend()
        }
    }
    Platform.Menu {
        objectName: "windowMenu"
        title: "Window"
        Platform.MenuItem {
            text: "Runs"
            shortcut: "Shift+Ctrl+R"
            onTriggered: bar.runsRequested()
        }
    }
    Platform.Menu {
        objectName: "helpMenu"
        title: "Help"
        Platform.MenuItem {
            text: "Terms of Use"
            onTriggered: bar.model.desktop.openAddress(SitePages.terms)
        }
        Platform.MenuItem {
            text: "Pacing and Safeguards"
            onTriggered: bar.model.desktop.openAddress(SitePages.safeguards)
        }
        Platform.MenuItem {
            text: "About Parlane"
            role: Platform.MenuItem.AboutRole
            onTriggered: ParlaneApp.aboutPanelRequested()
        }
    }
}
