import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane
import Parlane.App

// Asks before texting again someone who asked not to be texted, naming their reply.
// Shown while model.replies.askingToAllow; it closes itself through the model.
FocusScope {
    id: sheet

    required property AppModel model

    implicitWidth: 440
    implicitHeight: content.implicitHeight + 2 * 24
    focus: true

    Keys.onEscapePressed: event => {
        event.accepted = true;
        sheet.model.replies.cancelAllowAgain();
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: sheet.width - 2 * 24
        spacing: 16

        Label {
            objectName: "allowTitle"
            text: sheet.model.replies.allowTitle
            font: Theme.title2Semibold
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            objectName: "allowText"
            text: sheet.model.replies.allowText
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
                onClicked: sheet.model.replies.cancelAllowAgain()
            }
            PushButton {
                objectName: "confirmAllow"
                text: "Allow Again"
                onClicked: sheet.model.replies.confirmAllowAgain()
            }
        }
    }
}
