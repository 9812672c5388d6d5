import QtQuick
import QtQuick.Controls
import Parlane

// A tooltip whose text is shown as written: it often carries a contact's name, a note or a message.
ToolTip {
    id: tip

    delay: 600
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: Theme.callout
        color: Theme.label
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        color: Theme.controlBackground
        border.color: Theme.separator
        radius: 4
    }
    width: Math.min(implicitWidth, 360)
}
