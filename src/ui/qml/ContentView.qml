import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// The main window's content: the lists on the left; the people and the message on the right; and the
// sheets that guide a first start (terms, Full Disk Access help, the sending number), confirm a run and
// ask before texting again someone who opted out. Checks the history again whenever the application comes
// back to the front without access to it.
Item {
    id: root

    required property Settings settings
    required property RecipientsController recipients
    required property Composer composer
    required property HistoryAccess history
    required property RunController runController
    required property ReplyTracker replies
    required property FirstStartFlow firstStart
    required property Runner runner
    required property Desktop desktop
    property ChannelChoice channelChoice: null
    property PhoneCheck phoneCheck: null

    readonly property string windowTitle: lists.windowTitle
    readonly property string statusLine: detail.statusLine
    property alias sidebar: sidebar
    property alias detail: detail
    property alias compose: compose
    property alias confirmSheet: confirmSheet
    property alias allowAgainSheet: allowAgainSheet
    property alias termsSheet: termsSheet
    property alias accessHelpSheet: accessHelpSheet
    property alias senderSetupSheet: senderSetupSheet
    property alias columnsSheet: columnsSheet
    property alias runs: runs
    property alias runsView: runsView

    implicitWidth: 1240
    implicitHeight: 740

    ListsModel {
        id: lists
        controller: root.recipients
    }

    // Every past run, shown in the place of the list and the message when the sidebar's "Runs" is chosen.
    RunsModel {
        id: runs
        recipients: root.recipients
        runController: root.runController
        replies: root.replies
        runner: root.runner
        senderNumber: root.settings.config.senderNumber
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
            recipients: root.recipients
            runner: root.runner
            runs: runs
            // Narrower in a small window, where the people need the room more than the lists' names.
            SplitView.minimumWidth: 180
            SplitView.preferredWidth: root.width < 1100 ? 190 : 230
            SplitView.maximumWidth: 300
        }

        RunsView {
            id: runsView
            visible: runs.shown
            runs: runs
            desktop: root.desktop
            SplitView.fillWidth: true
            SplitView.minimumWidth: 380 + 1 + 340
        }

        RowLayout {
            visible: !runs.shown
            spacing: 0
            SplitView.fillWidth: true
            SplitView.minimumWidth: 380 + 1 + 340

            DetailView {
                id: detail
                settings: root.settings
                recipients: root.recipients
                composer: root.composer
                history: root.history
                firstStart: root.firstStart
                runner: root.runner
                desktop: root.desktop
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
                settings: root.settings
                recipients: root.recipients
                composer: root.composer
                history: root.history
                runController: root.runController
                replies: root.replies
                runner: root.runner
                phoneCheck: root.phoneCheck
                Layout.preferredWidth: 340
                Layout.fillHeight: true
            }
        }
    }

    // The sheets, in the order they are attached; the first-start flow shows one at a time.
    // Qt 6.4's qmllint does not see this file's ids from inside a sheet, made on demand, though QML does.
    // qmllint disable unqualified
    SheetHost {
        id: confirmSheet
        shown: root.runController.confirmingRun
        sheetTitle: "Confirm sending"
        onDismissed: root.runController.confirmingRun = false
        ConfirmSendSheet {
            runController: root.runController
            recipients: root.recipients
        }
    }
    SheetHost {
        id: columnsSheet
        shown: root.recipients.columnsChoice.open
        sheetTitle: root.recipients.columnsChoice.title
        onDismissed: root.recipients.columnsChoice.close()
        ColumnsSheet {
            choice: root.recipients.columnsChoice
        }
    }
    SheetHost {
        id: allowAgainSheet
        shown: root.replies.askingToAllow
        onDismissed: root.replies.cancelAllowAgain()
        AllowAgainSheet {
            replies: root.replies
        }
    }
    SheetHost {
        id: termsSheet
        shown: !root.firstStart.termsAccepted
        dismissible: false
        sheetTitle: "Before you send"
        TermsSheet {
            firstStart: root.firstStart
            desktop: root.desktop
        }
    }
    SheetHost {
        id: accessHelpSheet
        shown: root.firstStart.fdaHelpVisible
        sheetTitle: "Parlane needs Full Disk Access"
        onDismissed: root.firstStart.showingFDAHelp = false
        FullDiskAccessHelpSheet {
            firstStart: root.firstStart
            history: root.history
            desktop: root.desktop
        }
    }
    SheetHost {
        id: senderSetupSheet
        shown: root.firstStart.senderSetupVisible
        dismissible: false
        sheetTitle: "Which number do you text from?"
        SenderSetupSheet {
            history: root.history
            recipients: root.recipients
            firstStart: root.firstStart
            desktop: root.desktop
            channelChoice: root.channelChoice
        }
    }
    // qmllint enable unqualified

    // Access granted in System Settings takes effect when the user comes back, without a restart.
    function applicationBecameActive() {
        if (!root.history.readable)
            root.history.refreshHistory()
    }
    Connections {
        target: Application
        function onStateChanged() {
            if (Application.state === Qt.ApplicationActive)
                root.applicationBecameActive()
        }
    }
}
