import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// Asks before texting again someone who asked not to be texted, naming their reply. Cancel is the default.
// Shown while replies.askingToAllow; it closes itself through the tracker.
Sheet {
    id: sheet

    required property ReplyTracker replies

    implicitWidth: 440
    spacing: 16
    onCancelled: sheet.replies.cancelAllowAgain()
    onAccepted: sheet.replies.cancelAllowAgain()

    Label {
        objectName: "allowTitle"
        text: sheet.replies.allowTitle
        textFormat: Text.PlainText
        font: Theme.title2Semibold
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Label {
        objectName: "allowText"
        text: sheet.replies.allowText
        textFormat: Text.PlainText
        font: Theme.body
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Item { Layout.fillWidth: true }
        PushButton {
            objectName: "cancelAllow"
            text: "Cancel"
            role: "prominent"
            onClicked: sheet.replies.cancelAllowAgain()
        }
        PushButton {
            objectName: "confirmAllow"
            text: "Allow Again"
            onClicked: sheet.replies.confirmAllowAgain()
        }
    }
}
