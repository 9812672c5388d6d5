import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// One warning strip: symbol, sentence, button, on a 10% wash of the strip's colour, with a divider below.
Rectangle {
    id: root

    property color tint
    property color iconColor: tint
    property string icon
    property string text
    property string button
    signal triggered()

    implicitHeight: row.implicitHeight + 16 + 1
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.10)

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors { leftMargin: 16; rightMargin: 16; topMargin: 8 }
        spacing: 10

        Icon { name: root.icon; color: root.iconColor; size: 18 }
        Label {
            textFormat: Text.PlainText
            text: root.text
            font: Theme.callout
            color: Theme.label
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
        Item { Layout.minimumWidth: 12 - row.spacing }
        PushButton {
            controlSize: "small"
            objectName: "bannerButton"
            visible: root.button !== ""
            text: root.button
            onClicked: root.triggered()
        }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.separator
    }
}
