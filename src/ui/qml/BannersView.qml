import QtQuick
import QtQuick.Layouts
import Parlane

// The warning strip above the detail area: a history that cannot be used (missing Full Disk Access, or a form
// Parlane doesn't know), no sending number chosen, or lists that could not be read while one stays chosen.
ColumnLayout {
    id: root

    required property Settings settings
    required property RecipientsController recipients
    required property HistoryAccess history
    required property FirstStartFlow firstStart
    required property Desktop desktop

    readonly property bool showsAccessStrip: recipients.contactsAllowed && !history.readable
    readonly property bool showsSenderStrip: recipients.contactsAllowed && history.readable && settings.config.senderNumber === ""
    readonly property bool showsListsStrip: recipients.listsProblem !== ""

    spacing: 0

    Banner {
        objectName: "accessStrip"
        visible: root.showsAccessStrip
        tint: Theme.red
        iconColor: Theme.red
        icon: "lock.trianglebadge.exclamationmark"
        text: root.history.problemText
        // Only missing access has a way out to show.
        button: root.history.needsFullDiskAccess ? "Show Me How" : ""
        onTriggered: root.firstStart.showingFDAHelp = true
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
        onTriggered: root.desktop.openSettingsWindow()
        Layout.fillWidth: true
    }
    Banner {
        objectName: "listsStrip"
        visible: root.showsListsStrip
        tint: Theme.orange
        iconColor: Theme.orangeIcon
        icon: "exclamationmark.triangle.fill"
        text: root.recipients.listsProblem
        button: "Try Again"
        onTriggered: root.recipients.loadRecipients()
        Layout.fillWidth: true
    }
}
