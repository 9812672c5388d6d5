import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// The terms of use, asked for before anything can be sent. Only its buttons end it: I Agree (which
// makes model.config.termsAccepted "1" and so closes it) or Quit. The host must not close it on Escape.
FocusScope {
    id: sheet

    required property var model

    readonly property var rules: ["You will text only people you know personally, who would expect to hear from you.", "You will not use Parlane for advertising, sales, promotions, or marketing of any kind.", "You will stop texting anyone who asks you to.", "You are responsible for the messages you send and for following the laws that apply to them."]

    implicitWidth: 480
    implicitHeight: content.implicitHeight + 2 * 24
    focus: true

    function quit() {
        sheet.model.quitApplication();
    }
    function agree() {
        sheet.model.firstStart.acceptTerms();
    }

    Keys.onEscapePressed: event => {
        event.accepted = true;
        quit();
    }
    Keys.onReturnPressed: event => {
        event.accepted = true;
        agree();
    }
    Keys.onEnterPressed: event => {
        event.accepted = true;
        agree();
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: sheet.width - 2 * 24
        spacing: 18

        Label {
            textFormat: Text.PlainText
            text: "Before you send"
            font: Theme.title2Semibold
        }

        Label {
            textFormat: Text.PlainText
            text: "Parlane sends your own texts, from your own number, to people you know. It's for the same message to friends and family without starting a group chat."
            font: Theme.body
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        ColumnLayout {
            spacing: 10
            Layout.fillWidth: true

            Label {
                textFormat: Text.PlainText
                text: "By continuing you confirm that:"
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.body.pixelSize, weight: Font.Medium })
            }
            Repeater {
                model: sheet.rules
                delegate: RowLayout {
                    required property int index
                    required property string modelData
                    spacing: 8
                    Layout.fillWidth: true

                    Label {
                        textFormat: Text.PlainText
                        text: "\u2022"
                        font: Theme.body
                        Layout.alignment: Qt.AlignBaseline
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "rule" + (index + 1)
                        text: modelData
                        font: Theme.body
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignBaseline
                    }
                }
            }
        }

        Label {
            id: link
            textFormat: Text.PlainText
            objectName: "termsLink"
            text: "Read the full terms of use"
            font.family: Theme.body.family
            font.pixelSize: Theme.body.pixelSize
            font.underline: linkArea.containsMouse
            color: Theme.accent
            Accessible.role: Accessible.Link
            Accessible.name: text
            Accessible.onPressAction: sheet.model.openAddress(SitePages.terms)

            MouseArea {
                id: linkArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: sheet.model.openAddress(SitePages.terms)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item {
                Layout.fillWidth: true
            }
            PushButton {
                objectName: "quit"
                text: "Quit"
                onClicked: sheet.quit()
            }
            PushButton {
                objectName: "agree"
                text: "I Agree"
                role: "prominent"
                onClicked: sheet.agree()
            }
        }
    }
}
