import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// Under a person in the activity view: that they replied, when, and the first line of the newest reply.
RowLayout {
    id: line

    required property string text

    visible: line.text !== ""
    spacing: 4

    Icon {
        name: "arrowshape.turn.up.left.fill"
        color: Theme.accent
        size: 12
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
    }
    Label {
        objectName: "replyText"
        text: line.text
        textFormat: Text.PlainText
        font: Theme.caption
        color: Theme.label
        elide: Text.ElideRight
        maximumLineCount: 1
        Layout.fillWidth: true
    }
}
