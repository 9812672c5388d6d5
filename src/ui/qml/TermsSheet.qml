import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// The terms of use, asked for before anything can be sent. Only its buttons and keys end it: I Agree (which
// records the acceptance and so closes it) or Quit. The host must not close it on Escape.
Sheet {
    id: sheet

    required property FirstStartFlow firstStart
    required property Desktop desktop

    readonly property var rules: ["You will text only people you know personally, who would expect to hear from you.", "You will not use Parlane for advertising, sales, promotions, or marketing of any kind.", "You will stop texting anyone who asks you to.", "You are responsible for the messages you send and for following the laws that apply to them."]

    implicitWidth: 480
    onCancelled: sheet.quit()
    onAccepted: sheet.agree()

    function quit() {
        sheet.desktop.quit();
    }
    function agree() {
        sheet.firstStart.acceptTerms();
    }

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
                id: rule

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
                    objectName: "rule" + (rule.index + 1)
                    text: rule.modelData
                    font: Theme.body
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBaseline
                }
            }
        }
    }

    // A Tab stop like every other control; Space or a click opens the page.
    LinkButton {
        id: link
        objectName: "termsLink"
        text: "Read the full terms of use"
        font: Theme.body
        padding: 0
        Accessible.role: Accessible.Link
        onClicked: sheet.desktop.openAddress(SitePages.terms)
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
