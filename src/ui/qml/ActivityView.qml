import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// The running record of the current run name, newest first: one row per text handed to Messages.
ColumnLayout {
    id: view

    required property Runner runner
    // The waiting plan's line and its controls come from here; none in a view of the log alone.
    property RunController runController: null
    property string senderNumber
    property alias list: list
    property ReplyTracker replies: null
    // Asks the phone again about the texts it took without reporting them; none where Messages sends.
    property PhoneCheck phoneCheck: null
    readonly property bool checkShown: view.phoneCheck !== null
                                       && (view.phoneCheck.offered || view.phoneCheck.checking
                                           || view.phoneCheck.result.length > 0)

    spacing: 6

    function showNewest() {
        list.positionViewAtBeginning()
        list.contentY = list.originY - list.topMargin
    }

    ActivityListModel {
        id: activity
        runner: view.runner
        senderNumber: view.senderNumber
        // The newest entry comes in at the top; the list goes back up to show it.
        // Qt 6.4's qmllint takes Qt.callLater for a property, though it is the Qt object's method.
        onRowsInserted: Qt.callLater(view.showNewest) // qmllint disable type
        replies: view.replies
    }

    Label {
        textFormat: Text.PlainText
        text: "Activity"
        font: Theme.headline
    }

    // A plan waiting for its time: "Starts Tuesday 3 February at 9:00 · 24 people · Start Now · Cancel".
    ColumnLayout {
        objectName: "waitingPlan"
        visible: view.runController !== null && view.runController.plan.waiting
        spacing: 2
        Layout.fillWidth: true

        RowLayout {
            spacing: 0
            Layout.fillWidth: true
            Icon {
                name: "clock"
                color: Theme.secondary
                Layout.rightMargin: 6
            }
            Label {
                objectName: "planLine"
                textFormat: Text.PlainText
                text: view.runController ? view.runController.planLine : ""
                font: Theme.body
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        RowLayout {
            spacing: 12
            LinkButton {
                objectName: "startPlanNow"
                text: "Start Now"
                onClicked: view.runController.startPlanNow()
            }
            LinkButton {
                objectName: "cancelPlan"
                text: "Cancel"
                onClicked: view.runController.cancelPlan()
            }
        }
        Label {
            objectName: "planRefusal"
            visible: text !== ""
            textFormat: Text.PlainText
            text: view.runController ? view.runController.plan.refusal : ""
            font: Theme.caption
            color: Theme.orange
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    // The inset list: rows on a rounded card, inset from its edges.
    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: view.runner.logCount > 0
        Layout.minimumHeight: 120
        // A long log scrolls inside the list rather than making the whole pane scroll.
        implicitHeight: Math.min(300, Math.max(120, list.contentHeight + 2 * list.topMargin))
        radius: 8
        color: Theme.controlBackground
        border.color: Theme.separator
        border.width: 1

        ListView {
            id: list
            objectName: "activityList"
            anchors.fill: parent
            anchors.leftMargin: 10
            // The bar has a lane of its own at the right, clear of the times.
            anchors.rightMargin: 2
            topMargin: 6
            bottomMargin: 6
            clip: true
            model: activity
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            activeFocusOnTab: true
            keyNavigationEnabled: true
            Keys.onUpPressed: list.flick(0, 600)
            Keys.onDownPressed: list.flick(0, -600)
            Accessible.role: Accessible.List
            Accessible.name: "Activity"
            ScrollBar.vertical: ListScrollBar { }
            FocusRing { shown: list.activeFocus; inset: -6 }

            delegate: Item {
                id: row

                required property int index
                required property string entryId
                required property string name
                required property string status
                required property string detailLine
                required property string timeText
                required property string symbol
                required property string tone
                required property string replyLine

                width: ListView.view.width - 14
                implicitHeight: line.implicitHeight + 12
                Accessible.role: Accessible.ListItem
                Accessible.name: row.name + ", " + row.detailLine + ", " + row.timeText

                HoverHandler { id: hover }
                PlainToolTip {
                    visible: hover.hovered && (nameLabel.truncated || detailLabel.truncated)
                    text: row.name + "\n" + row.detailLine
                }

                Rectangle {
                    visible: row.index > 0
                    width: parent.width
                    height: 1
                    color: Theme.separator
                }

                RowLayout {
                    id: line
                    y: 6
                    width: parent.width
                    spacing: 8

                    Icon {
                        objectName: "statusIcon"
                        name: row.symbol
                        color: row.tone === "green" ? Theme.green : row.tone === "red" ? Theme.red
                                                    : row.tone === "neutral" ? Theme.secondary : Theme.orangeIcon
                        size: 15
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 1
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop

                        Label {
                            id: nameLabel
                            textFormat: Text.PlainText
                            objectName: "entryName"
                            text: row.name
                            font: Theme.body
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            id: detailLabel
                            textFormat: Text.PlainText
                            objectName: "entryDetail"
                            text: row.detailLine
                            font: Theme.caption
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        ReplyLine {
                            objectName: "entryReply"
                            text: row.replyLine
                            Layout.fillWidth: true
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "entryTime"
                        text: row.timeText
                        font: Theme.caption
                        color: Theme.secondary
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 3
                    }
                }
            }
        }
    }
    RowLayout {
        visible: view.checkShown
        spacing: 8
        Layout.fillWidth: true
        PushButton {
            objectName: "checkWithPhone"
            visible: view.phoneCheck !== null && (view.phoneCheck.offered || view.phoneCheck.checking)
            enabled: view.phoneCheck !== null && !view.phoneCheck.checking
            text: "Check with the Phone"
            onClicked: view.phoneCheck.check()
        }
        Label {
            textFormat: Text.PlainText
            objectName: "phoneCheckResult"
            text: view.phoneCheck !== null ? view.phoneCheck.result : ""
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    // With only a plan and no entries yet, the plan stays at the top.
    Item {
        visible: view.runner.logCount === 0
        Layout.fillHeight: true
    }
}
