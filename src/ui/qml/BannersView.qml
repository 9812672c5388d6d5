import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane
import Parlane.App

// The warning strip above the detail area: a history that cannot be used (missing Full Disk Access, or a form
// Parlane doesn't know), no sending number chosen, or lists that could not be read while one stays chosen.
ColumnLayout {
    id: root

    required property AppModel model

    readonly property bool showsAccessStrip: model.recipients.contactsAllowed && !model.history.dbOK
    readonly property bool showsSenderStrip: model.recipients.contactsAllowed && model.history.dbOK && model.config.senderNumber === ""
    readonly property bool showsListsStrip: model.recipients.listsProblem !== ""

    spacing: 0

    Banner {
        objectName: "accessStrip"
        visible: root.showsAccessStrip
        tint: Theme.red
        iconColor: Theme.red
        icon: "lock.trianglebadge.exclamationmark"
        text: root.model.history.problemText
        // Only missing access has a way out to show.
        button: root.model.history.needsFullDiskAccess ? "Show Me How" : ""
        onTriggered: root.model.firstStart.showingFDAHelp = true
        Layout.fillWidth: true
    }
    Banner {
        objectName: "senderStrip"
        visible: root.showsSenderStrip
        tint: Theme.orange
        iconColor: Theme.orangeIcon
        icon: "iphone"
        text: "Choose the number you send from."
        button: "Open Settings"
        onTriggered: root.model.openSettingsWindow()
        Layout.fillWidth: true
    }
    Banner {
        objectName: "listsStrip"
        visible: root.showsListsStrip
        tint: Theme.orange
        iconColor: Theme.orangeIcon
        icon: "exclamationmark.triangle.fill"
        text: root.model.recipients.listsProblem
        button: "Try Again"
        onTriggered: root.model.recipients.loadRecipients()
        Layout.fillWidth: true
    }
}
