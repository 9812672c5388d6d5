import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// Which of the user's numbers texts go out from: the numbers found on this Mac as buttons, or, when none
// was found, how to make the number known to Messages. Choosing a number sets the settings' senderNumber,
// which ends the setup condition (the controller refuses while a run is active); Choose Later (Escape) sets
// firstStart.skippedSenderSetup (in memory only). Only the empty form has a default action, Check Again.
Sheet {
    id: sheet

    required property HistoryAccess history
    required property RecipientsController recipients
    required property FirstStartFlow firstStart
    required property Desktop desktop
    // Offered where the system can reach the user's phone; none where only Messages can send.
    property ChannelChoice channelChoice: null
    readonly property bool phonesOffered: sheet.channelChoice !== null && sheet.channelChoice.offered

    readonly property bool noneFound: history.numbers.length === 0
    readonly property bool checked: {
        const at = sheet.history.numbersCheckedAt;
        return at instanceof Date && !isNaN(at.getTime());
    }

    implicitWidth: 440
    spacing: 16
    hasDefaultAction: noneFound
    onCancelled: sheet.chooseLater()
    onAccepted: sheet.checkAgain()

    function chooseLater() {
        sheet.firstStart.skippedSenderSetup = true;
    }
    function checkAgain() {
        sheet.history.refreshHistory();
    }

    Label {
        textFormat: Text.PlainText
        text: "Which number do you text from?"
        font: Theme.title2Semibold
    }

    // --- Nothing found ---
    Label {
        textFormat: Text.PlainText
        visible: sheet.noneFound
        text: "Parlane couldn't find a number on this Mac. Open Messages, choose Settings, then iMessage, and tick your phone number under \"You can be reached for messages at\". Then check again."
        font: Theme.body
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Label {
        textFormat: Text.PlainText
        objectName: "checkedAt"
        visible: sheet.noneFound && sheet.checked
        text: sheet.checked ? SheetTexts.checkedAtText(sheet.history.numbersCheckedAt) : ""
        font: Theme.callout
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    RowLayout {
        visible: sheet.noneFound
        Layout.fillWidth: true
        spacing: 8
        PushButton {
            objectName: "openMessages"
            text: "Open Messages"
            onClicked: sheet.desktop.openMessagesApplication()
        }
        PushButton {
            objectName: "checkAgain"
            text: "Check Again"
            role: "prominent"
            onClicked: sheet.checkAgain()
        }
        Item {
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "chooseLaterEmpty"
            text: "Choose Later"
            onClicked: sheet.chooseLater()
        }
    }

    // --- Numbers found ---
    Label {
        textFormat: Text.PlainText
        visible: !sheet.noneFound
        text: "Parlane sends through Messages, from your own number. Choose it once. You can change it later in Settings."
        font: Theme.body
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    ColumnLayout {
        visible: !sheet.noneFound
        spacing: 8
        Layout.fillWidth: true

        Repeater {
            model: sheet.history.numbers
            delegate: PushButton {
                id: numberButton

                required property var modelData

                objectName: "number_" + numberButton.modelData.number
                Layout.fillWidth: true
                implicitHeight: 36
                text: SheetTexts.displayPhone(numberButton.modelData.number)
                font.pixelSize: Theme.body.pixelSize + 2
                // Qt 6.4's qmllint does not see this file's ids from inside a delegate, though QML does.
                onClicked: sheet.recipients.chooseSenderNumber(numberButton.modelData.number) // qmllint disable unqualified

                contentItem: RowLayout {
                    spacing: 8
                    Icon {
                        name: "iphone"
                        size: 18
                        color: Theme.label
                        Layout.leftMargin: 4
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: numberButton.text
                        font: numberButton.font
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
        }
    }
    // --- Or the user's Android phone ---
    Label {
        textFormat: Text.PlainText
        visible: sheet.phonesOffered
        text: "Or send through your Android phone, paired in KDE Connect:"
        font: Theme.body
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Label {
        textFormat: Text.PlainText
        objectName: "phoneProblem"
        visible: sheet.phonesOffered && sheet.channelChoice.problem.length > 0
        text: sheet.phonesOffered ? sheet.channelChoice.problem : ""
        font: Theme.callout
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    ColumnLayout {
        visible: sheet.phonesOffered
        spacing: 8
        Layout.fillWidth: true

        Repeater {
            model: sheet.phonesOffered ? sheet.channelChoice.phoneEntries : []
            delegate: PushButton {
                id: phoneButton

                required property var modelData

                objectName: "phone_" + phoneButton.modelData.deviceId
                Layout.fillWidth: true
                implicitHeight: 36
                text: phoneButton.modelData.text
                // Qt 6.4's qmllint does not see this file's ids from inside a delegate, though QML does.
                onClicked: sheet.channelChoice.choose(phoneButton.modelData.deviceId) // qmllint disable unqualified
            }
        }
    }
    Component.onCompleted: {
        if (sheet.phonesOffered)
            sheet.channelChoice.refresh();
    }

    RowLayout {
        visible: !sheet.noneFound
        Layout.fillWidth: true
        Item {
            Layout.fillWidth: true
        }
        PushButton {
            objectName: "chooseLater"
            text: "Choose Later"
            onClicked: sheet.chooseLater()
        }
    }
}
