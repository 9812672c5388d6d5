import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// The last step before a run: how many people, an example text, sender, pace and the run name. Return
// starts from anywhere in the sheet, the run-name field included, as a default button does.
// Shown while runController.confirmingRun; it closes itself through the controller (Cancel or confirmSend()).
Sheet {
    id: sheet

    required property RunController runController
    required property RecipientsController recipients

    // "Send Later…" chosen: the sheet plans the run for the day and time below instead of starting it.
    property bool later: false
    readonly property string laterProblem: sheet.later ? sheet.runController.laterProblem(laterDay.currentIndex, laterTime.text) : ""

    implicitWidth: 480
    onCancelled: sheet.cancel()
    onAccepted: sheet.start()

    function cancel() {
        sheet.runController.confirmingRun = false;
    }
    function start() {
        if (!sheet.later)
            sheet.runController.confirmSend();
        else if (sheet.laterProblem === "")
            sheet.runController.confirmSendLater(laterDay.currentIndex, laterTime.text);
    }

    ConfirmSendSummary {
        id: summary
        recipients: sheet.recipients
    }

    Label {
        textFormat: Text.PlainText
        objectName: "title"
        text: summary.title
        font: Theme.title2Semibold
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    Label {
        textFormat: Text.PlainText
        objectName: "skipped"
        visible: text !== ""
        text: summary.skippedText
        font: Theme.body
        color: Theme.secondary
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    ColumnLayout {
        objectName: "example"
        visible: summary.hasExample
        spacing: 6
        Layout.fillWidth: true

        Label {
            textFormat: Text.PlainText
            objectName: "exampleCaption"
            text: summary.exampleCaption
            font: Theme.caption
            color: Theme.secondary
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: exampleText.implicitHeight + 2 * 12
            radius: 12
            color: Theme.quaternaryFill

            TextEdit {
                id: exampleText
                objectName: "exampleText"
                x: 12
                y: 12
                width: parent.width - 2 * 12
                text: summary.exampleText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignLeft
                font: Theme.body
                color: Theme.label
                selectionColor: Theme.accent
                selectedTextColor: Theme.accentText
            }
        }
    }

    ColumnLayout {
        spacing: 10
        Layout.fillWidth: true

        RowLayout {
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                text: "From"
                font: Theme.body
            }
            Item {
                Layout.fillWidth: true
            }
            Label {
                textFormat: Text.PlainText
                objectName: "from"
                text: summary.fromText
                font: Theme.body
                color: Theme.secondary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                text: "Pace"
                font: Theme.body
            }
            Item {
                Layout.fillWidth: true
            }
            Label {
                textFormat: Text.PlainText
                objectName: "pace"
                text: summary.paceText
                font: Theme.body
                color: Theme.secondary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                text: "Run name"
                font: Theme.body
            }
            Item {
                Layout.fillWidth: true
            }
            SheetTextField {
                id: runName
                objectName: "runName"
                Layout.preferredWidth: 240
                placeholderText: "Run name"
                text: sheet.runController.plan.runName
                onTextEdited: sheet.runController.plan.runName = text
                Accessible.name: "Run name"
            }
        }
        RowLayout {
            objectName: "laterRow"
            visible: sheet.later
            spacing: 8
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                text: "Starts"
                font: Theme.body
            }
            Item {
                Layout.fillWidth: true
            }
            ComboBox {
                id: laterDay
                objectName: "laterDay"
                model: sheet.runController.laterDays
                currentIndex: sheet.runController.proposedLaterDay
                Layout.preferredWidth: 200
                Accessible.name: "Day"
            }
            SheetTextField {
                id: laterTime
                objectName: "laterTime"
                text: sheet.runController.proposedLaterTime
                placeholderText: "9:00"
                Layout.preferredWidth: 64
                Accessible.name: "Time"
            }
        }
        Label {
            objectName: "laterProblem"
            visible: text !== ""
            textFormat: Text.PlainText
            text: sheet.laterProblem
            font: Theme.caption
            color: Theme.orange
            Layout.alignment: Qt.AlignRight
        }
    }

    Label {
        objectName: "placeholderWarning"
        visible: text !== ""
        textFormat: Text.PlainText
        text: sheet.recipients.placeholderWarning
        font: Theme.caption
        color: Theme.orange
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Label {
        textFormat: Text.PlainText
        text: "Keep your Mac open and your iPhone on until it finishes. Sending the same run again skips anyone already sent."
        font: Theme.caption
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Label {
        objectName: "laterNote"
        visible: sheet.later
        textFormat: Text.PlainText
        text: "A planned run goes out only while Parlane is open and the computer is awake. If it was closed or asleep at that time, Parlane asks before it starts."
        font: Theme.caption
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        PushButton {
            objectName: "sendLater"
            text: sheet.later ? "Send Now" : "Send Later\u2026"
            onClicked: sheet.later = !sheet.later
        }
        Item {
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "cancel"
            text: "Cancel"
            onClicked: sheet.cancel()
        }
        PushButton {
            objectName: "start"
            text: sheet.later ? "Plan Run" : "Start Sending"
            role: "prominent"
            enabled: sheet.laterProblem === ""
            onClicked: sheet.start()
        }
    }
}
