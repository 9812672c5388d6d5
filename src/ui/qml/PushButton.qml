import QtQuick
import QtQuick.Controls
import Parlane

// A push button with a light bezel, in one of the control sizes ("small", "regular", "large");
// `destructive` draws its title in red.
Button {
    id: root

    property string controlSize: "regular"
    property bool destructive: false

    font.family: Theme.body.family
    font.pixelSize: controlSize === "small" ? 11 : controlSize === "large" ? 14 : 13
    topPadding: controlSize === "small" ? 3 : controlSize === "large" ? 8 : 5
    bottomPadding: topPadding
    leftPadding: controlSize === "small" ? 9 : 14
    rightPadding: leftPadding
    hoverEnabled: true
    Accessible.name: text
    // A screen reader's "press" clicks, as Space does.
    Accessible.onPressAction: if (root.enabled) root.clicked()

    FocusRing { shown: root.visualFocus }

    contentItem: Label {
        textFormat: Text.PlainText
        text: root.text
        font: root.font
        color: !root.enabled ? Theme.disabledText : root.destructive ? Theme.red : Theme.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: root.controlSize === "small" ? 20 : root.controlSize === "large" ? 34 : 26
        radius: root.controlSize === "small" ? 5 : 7
        color: root.down ? "#e4e4e8" : root.hovered && root.enabled ? "#fafafa" : Theme.controlBackground
        border.width: 1
        border.color: root.visualFocus ? Theme.accent : Qt.rgba(0, 0, 0, 0.18)
    }
}
