import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane
import Parlane.App

// The warning strip above the detail area: missing Full Disk Access, or no sending number chosen.
ColumnLayout {
    id: root

    required property AppModel model

    readonly property bool showsAccessStrip: model.recipients.contactsAllowed && !model.history.dbOK
    readonly property bool showsSenderStrip: model.recipients.contactsAllowed && model.history.dbOK && model.config.senderNumber === ""

    spacing: 0

    Banner {
        objectName: "accessStrip"
        visible: root.showsAccessStrip
        tint: Theme.red
        iconColor: Theme.red
        icon: "lock.trianglebadge.exclamationmark"
        text: "Parlane needs Full Disk Access to check which line each text goes out on."
        button: "Show Me How"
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
}
