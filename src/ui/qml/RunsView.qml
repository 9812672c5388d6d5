import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// Every run name of the logs folder, newest first, each with its date, its list, its counts and a bar of
// them; the chosen run's entries beside them, as the activity view shows a run's, with its log file and a
// way to send again under its name.
Rectangle {
    id: root

    required property RunsModel runs
    required property Desktop desktop

    property alias list: runList
    property alias entryList: entryList

    color: Theme.contentBackground

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            spacing: 0
            Layout.preferredWidth: 400
            Layout.minimumWidth: 320
            Layout.fillHeight: true

            Label {
                textFormat: Text.PlainText
                text: "Runs"
                font: Theme.title2Semibold
                Accessible.role: Accessible.Heading
                Layout.margins: 16
                Layout.bottomMargin: 8
            }

            ListView {
                id: runList
                objectName: "runList"
                model: root.runs
                visible: root.runs.count > 0
                clip: true
                currentIndex: root.runs.chosenRow
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                keyNavigationEnabled: false
                Keys.onUpPressed: if (currentIndex > 0) root.runs.choose(currentIndex - 1)
                Keys.onDownPressed: if (currentIndex + 1 < count) root.runs.choose(currentIndex + 1)
                Accessible.role: Accessible.List
                Accessible.name: "Runs"
                ScrollBar.vertical: ListScrollBar { }
                Layout.fillWidth: true
                Layout.fillHeight: true

                delegate: ItemDelegate {
                    id: run

                    required property int index
                    required property string runName
                    required property string listName
                    required property string dateText
                    required property string countsText
                    required property string repliesText
                    required property string problem
                    required property double sentShare
                    required property double unconfirmedShare
                    required property double failedShare
                    required property double skippedShare
                    required property bool chosen

                    width: ListView.view.width
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 8
                    bottomPadding: 8
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.ListItem
                    Accessible.name: run.runName + ", " + run.dateText + ", " + run.countsText + ", " + run.repliesText
                    Accessible.selected: run.chosen

                    background: Rectangle {
                        anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                        radius: 6
                        color: run.chosen ? Theme.selectedRow : (run.hovered ? Qt.rgba(0, 0, 0, 0.04) : "transparent")
                        FocusRing { shown: run.chosen && run.ListView.view.activeFocus; inset: 0 }
                    }

                    contentItem: ColumnLayout {
                        spacing: 3
                        RowLayout {
                            spacing: 8
                            Layout.fillWidth: true
                            Label {
                                objectName: "runName"
                                textFormat: Text.PlainText
                                text: run.runName
                                font: Theme.headline
                                color: Theme.label
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Label {
                                objectName: "runDate"
                                textFormat: Text.PlainText
                                text: run.dateText
                                font: Theme.caption
                                color: Theme.secondary
                            }
                        }
                        Label {
                            objectName: "runList"
                            visible: run.listName !== ""
                            textFormat: Text.PlainText
                            text: run.listName
                            font: Theme.caption
                            color: Theme.secondary
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        // The run's people by what became of them: sent, not confirmed, failed, skipped.
                        Row {
                            objectName: "runBar"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 6
                            Layout.topMargin: 2
                            Rectangle { width: parent.width * run.sentShare; height: 6; color: Theme.green }
                            Rectangle { width: parent.width * run.unconfirmedShare; height: 6; color: Theme.orangeIcon }
                            Rectangle { width: parent.width * run.failedShare; height: 6; color: Theme.red }
                            Rectangle { width: parent.width * run.skippedShare; height: 6; color: Theme.tertiary }
                        }
                        Label {
                            objectName: "runCounts"
                            textFormat: Text.PlainText
                            text: run.countsText
                            font: Theme.caption
                            color: Theme.label
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "runReplies"
                            textFormat: Text.PlainText
                            text: run.repliesText
                            font: Theme.caption
                            color: Theme.secondary
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "runProblem"
                            visible: run.problem !== ""
                            textFormat: Text.PlainText
                            text: run.problem
                            font: Theme.caption
                            color: Theme.orange
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    onClicked: root.runs.choose(run.index) // qmllint disable unqualified
                }
            }

            EmptyState {
                visible: root.runs.count === 0 && !root.runs.loading
                icon: "clock"
                title: "No runs yet"
                message: "Each run name's log shows here once a run has sent under it."
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }

        Rectangle {
            color: Theme.separator
            Layout.preferredWidth: 1
            Layout.fillHeight: true
        }

        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16

            EmptyState {
                visible: !root.runs.hasChosen
                icon: "text.bubble"
                title: "Choose a run"
                message: "Its texts show here, newest first."
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            Label {
                objectName: "chosenRunName"
                visible: root.runs.hasChosen
                textFormat: Text.PlainText
                text: root.runs.chosenRunName
                font: Theme.title3Semibold
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Layout.fillWidth: true
            }
            Label {
                objectName: "chosenCaption"
                visible: root.runs.hasChosen
                textFormat: Text.PlainText
                text: root.runs.chosenCaption
                font: Theme.callout
                color: Theme.secondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "chosenProblem"
                visible: root.runs.chosenProblem !== ""
                textFormat: Text.PlainText
                text: root.runs.chosenProblem
                font: Theme.callout
                color: Theme.orange
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                visible: root.runs.hasChosen
                spacing: 8
                PushButton {
                    objectName: "showLogFile"
                    text: "Show Log File"
                    onClicked: root.desktop.openAddress(root.runs.chosenLogFileUrl)
                }
                PushButton {
                    objectName: "sendAgain"
                    text: "Send Again Under This Name"
                    enabled: root.runs.canSendAgain
                    onClicked: root.runs.sendAgain()
                }
            }

            // The inset list of the activity view: rows on a rounded card.
            Rectangle {
                visible: root.runs.hasChosen
                radius: 8
                color: Theme.controlBackground
                border.color: Theme.separator
                border.width: 1
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 4

                ListView {
                    id: entryList
                    objectName: "runEntries"
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 2
                    topMargin: 6
                    bottomMargin: 6
                    clip: true
                    model: root.runs.entries
                    boundsBehavior: Flickable.StopAtBounds
                    activeFocusOnTab: true
                    Keys.onUpPressed: entryList.flick(0, 600)
                    Keys.onDownPressed: entryList.flick(0, -600)
                    Accessible.role: Accessible.List
                    Accessible.name: "Texts of the run"
                    ScrollBar.vertical: ListScrollBar { }

                    delegate: Item {
                        id: entry

                        required property int index
                        required property string name
                        required property string detailLine
                        required property string timeText
                        required property string symbol
                        required property string tone
                        required property string replyLine

                        width: ListView.view.width - 14
                        implicitHeight: line.implicitHeight + 12
                        Accessible.role: Accessible.ListItem
                        Accessible.name: entry.name + ", " + entry.detailLine + ", " + entry.timeText

                        Rectangle {
                            visible: entry.index > 0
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
                                name: entry.symbol
                                color: entry.tone === "green" ? Theme.green : entry.tone === "red" ? Theme.red
                                                              : Theme.orangeIcon
                                size: 15
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 1
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                Label {
                                    objectName: "entryName"
                                    textFormat: Text.PlainText
                                    text: entry.name
                                    font: Theme.body
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                Label {
                                    objectName: "entryDetail"
                                    textFormat: Text.PlainText
                                    text: entry.detailLine
                                    font: Theme.caption
                                    color: Theme.secondary
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                ReplyLine {
                                    objectName: "entryReply"
                                    text: entry.replyLine
                                    Layout.fillWidth: true
                                }
                            }
                            Label {
                                objectName: "entryTime"
                                textFormat: Text.PlainText
                                text: entry.timeText
                                font: Theme.caption
                                color: Theme.secondary
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 3
                            }
                        }
                    }
                }
            }
        }
    }
}
