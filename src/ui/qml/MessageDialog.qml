import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// A short message over the window, as the desktop's alerts are: a symbol when given, the title as its
// heading, the text, and the buttons it is declared with, side by side below. Shown while `shown` holds,
// as a sheet is; Escape and Return dismiss it, and its labels are named after it (<objectName>Title,
// <objectName>Text). A dialog, so a screen reader announces it by its title.
SheetHost {
    id: dialog

    property string text
    property string symbol
    default property alias buttons: buttonRow.data

    // Made with the dialog: its buttons are declared where the dialog is, and a handful of labels costs the
    // first frame nothing.
    body: Sheet {
        margins: 20
        spacing: 10
        onCancelled: dialog.close()
        onAccepted: dialog.accept()

        Icon {
            visible: dialog.symbol !== ""
            name: dialog.symbol
            size: 36
            color: Theme.orangeIcon
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            textFormat: Text.PlainText
            objectName: dialog.objectName + "Title"
            text: dialog.title
            font: Theme.headline
            color: Theme.label
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
        }
        Label {
            textFormat: Text.PlainText
            objectName: dialog.objectName + "Text"
            text: dialog.text
            font: Theme.callout
            color: Theme.label
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        RowLayout {
            id: buttonRow
            spacing: 8
            Layout.topMargin: 6
            Layout.fillWidth: true
        }
    }
}
