import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// The placeholder where a pane has nothing to show: a symbol, a heading, a sentence and at most one
// button (shown when it has a title; `triggered` says it was pressed).
Item {
    id: root

    property string icon
    property string title
    property string message
    property string button
    signal triggered()

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        spacing: 10

        Icon {
            name: root.icon
            size: 42
            font.weight: Font.Light
            color: Theme.tertiary
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 4
        }
        Label {
            textFormat: Text.PlainText
            text: root.title
            font: Theme.title3Semibold
            color: Theme.label
            horizontalAlignment: Text.AlignHCenter
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            textFormat: Text.PlainText
            text: root.message
            font: Theme.callout
            color: Theme.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 340
        }
        PushButton {
            objectName: "emptyStateButton"
            visible: root.button !== ""
            text: root.button
            Accessible.name: root.button
            onClicked: root.triggered()
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
        }
    }
}
