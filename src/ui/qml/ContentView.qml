import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane
import Parlane.App

// The main window's content: the lists on the left; the people and the message on the right; the alert;
// and the sheets that guide a first start (terms, Full Disk Access help, the sending number) and confirm
// a run. Checks the history again whenever the application comes back to the front without access to it.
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

    implicitWidth: 1240
    implicitHeight: 740

    GroupListModel {
        id: lists
        controller: root.model.recipients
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
    // A dialog, so a screen reader announces it by its title.
    Dialog {
        id: alert
        objectName: "alert"
        title: "Parlane"
        header: null
        footer: null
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

        contentItem: Column {
            spacing: 10
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "exclamationmark.triangle.fill"
                size: 36
                color: Theme.orangeIcon
            }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                text: alert.title
                font: Theme.headline
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
            }
            Label {
                textFormat: Text.PlainText
                objectName: "alertText"
                width: parent.width
                text: root.model.alert
                font: Theme.callout
                color: Theme.label
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
            Item { width: 1; height: 4 }
            PushButton {
                objectName: "alertOK"
                role: "prominent"
                controlSize: "large"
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

    // The sheets, in the order they are attached; the first-start flow shows one at a time.
    SheetHost {
        id: confirmSheet
        shown: root.model.runController.confirmingRun
        sheetTitle: "Confirm sending"
        content: Component { ConfirmSendSheet { model: root.model; runner: root.runner } }
        onDismissed: root.model.runController.confirmingRun = false
    }
    SheetHost {
        id: allowAgainSheet
        shown: root.model.replies.askingToAllow
        content: Component { AllowAgainSheet { model: root.model } }
        onDismissed: root.model.replies.cancelAllowAgain()
    }
    SheetHost {
        id: termsSheet
        shown: !root.model.firstStart.termsAccepted
        dismissible: false
        sheetTitle: "Before you send"
        content: Component { TermsSheet { model: root.model } }
    }
    SheetHost {
        id: accessHelpSheet
        shown: root.model.firstStart.fdaHelpVisible
        sheetTitle: "Parlane needs Full Disk Access"
        content: Component { FullDiskAccessHelpSheet { model: root.model } }
        onDismissed: root.model.firstStart.showingFDAHelp = false
    }
    SheetHost {
        id: senderSetupSheet
        shown: root.model.firstStart.senderSetupVisible
        dismissible: false
        sheetTitle: "Which number do you text from?"
        content: Component { SenderSetupSheet { model: root.model } }
    }

    // Access granted in System Settings takes effect when the user comes back, without a restart.
    function applicationBecameActive() {
        if (!root.model.history.dbOK)
            root.model.history.refreshDB()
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
    }
}
