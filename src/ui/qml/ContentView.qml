import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// The main window's content: the lists on the left; the people and the message on the right; the alert;
// and the sheets that guide a first start (terms, Full Disk Access help, the sending number) and confirm
// a run. Starts the model up when first shown, and checks the history again whenever the application
// comes back to the front without access to it.
Item {
    id: root

    required property AppModel model
    required property Runner runner
    readonly property string windowTitle: lists.windowTitle
    readonly property string statusLine: detail.statusLine
    property alias sidebar: sidebar
    property alias detail: detail
    property alias compose: compose
    property alias alert: alert
    property alias confirmSheet: confirmSheet
    property alias termsSheet: termsSheet
    property alias accessHelpSheet: accessHelpSheet
    property alias senderSetupSheet: senderSetupSheet

    readonly property bool termsAccepted: model.config.termsAccepted === "1"
    // In this order, false at the first test that fails.
    readonly property bool senderSetupVisible: termsAccepted && model.bootstrapped && model.contactsAllowed
                                               && model.dbOK && !model.fdaHelpVisible
                                               && model.config.senderNumber === "" && !model.skippedSenderSetup

    implicitWidth: 1240
    implicitHeight: 740

    GroupListModel {
        id: lists
        model: root.model
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal
        handle: Rectangle {
            implicitWidth: 1
            color: Theme.separator
        }

        SidebarView {
            id: sidebar
            model: root.model
            runner: root.runner
            SplitView.minimumWidth: 200
            SplitView.preferredWidth: 230
            SplitView.maximumWidth: 300
        }

        RowLayout {
            spacing: 0
            SplitView.fillWidth: true
            SplitView.minimumWidth: 380 + 1 + 340

            DetailView {
                id: detail
                model: root.model
                runner: root.runner
                listName: lists.windowTitle
                Layout.minimumWidth: 380
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            Rectangle {
                color: Theme.separator
                Layout.preferredWidth: 1
                Layout.fillHeight: true
            }
            ComposePane {
                id: compose
                model: root.model
                runner: root.runner
                Layout.preferredWidth: 340
                Layout.fillHeight: true
            }
        }
    }

    // The alert: the model's message, one "OK", and any way of dismissing it clears the message.
    Popup {
        id: alert
        objectName: "alert"
        readonly property string title: "Parlane"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 340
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
        function accept() { close() }

        contentItem: Column {
            spacing: 10
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "exclamationmark.triangle.fill"
                size: 36
                color: Theme.orangeIcon
            }
            Label {
                width: parent.width
                text: alert.title
                font: Theme.headline
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
            }
            Label {
                objectName: "alertText"
                width: parent.width
                text: root.model.alert
                font: Theme.callout
                color: Theme.label
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
            Item { width: 1; height: 4 }
            ProminentButton {
                objectName: "alertOK"
                width: parent.width
                text: "OK"
                focus: true
                onClicked: alert.close()
                Keys.onReturnPressed: alert.close()
                Keys.onEnterPressed: alert.close()
            }
        }
        onClosed: root.model.alert = ""
    }
    Connections {
        target: root.model
        function onAlertChanged() {
            if (root.model.hasAlert)
                alert.open()
            else
                alert.close()
        }
    }

    // The sheets, in the order they are attached; their conditions exclude each other in practice.
    SheetHost {
        id: confirmSheet
        shown: root.model.confirmingRun
        file: "ConfirmSendSheet.qml"
        properties: ({ model: root.model, runner: root.runner })
        onDismissed: root.model.confirmingRun = false
    }
    SheetHost {
        id: termsSheet
        shown: !root.termsAccepted
        dismissible: false
        file: "TermsSheet.qml"
        properties: ({ model: root.model })
    }
    SheetHost {
        id: accessHelpSheet
        shown: root.model.fdaHelpVisible
        file: "FullDiskAccessHelpSheet.qml"
        properties: ({ model: root.model })
        onDismissed: root.model.showingFDAHelp = false
    }
    SheetHost {
        id: senderSetupSheet
        shown: root.senderSetupVisible
        dismissible: false
        file: "SenderSetupSheet.qml"
        properties: ({ model: root.model })
    }

    // Access granted in System Settings takes effect when the user comes back, without a restart.
    function applicationBecameActive() {
        if (!root.model.dbOK)
            root.model.refreshDB()
    }
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                root.applicationBecameActive()
        }
    }

    Component.onCompleted: {
        if (root.model.hasAlert)
            alert.open()
        if (!root.model.bootstrapped)
            root.model.bootstrap()
    }
}
