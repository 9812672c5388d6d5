import QtQuick
import QtQuick.Controls
import Parlane

// The push button of every screen. Its role says what it does: "normal" (a light bezel), "prominent" (filled
// with the accent colour: a sheet's default action, a pane's main action) or "destructive" (titled in red);
// its control size is "small", "regular" or "large". Tab reaches it (with a ring) and Space presses it;
// Return and Escape, which a button leaves alone, still reach the sheet around it.
Button {
    id: root

    property string role: "normal"
    property string controlSize: "regular"
    readonly property bool prominent: role === "prominent"

    font.family: Theme.body.family
    font.pixelSize: controlSize === "small" ? 11 : controlSize === "large" ? 14 : 13
    // A pane's main action, large and prominent, is set in semibold.
    font.weight: prominent && controlSize === "large" ? Font.DemiBold : Font.Normal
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
        color: root.prominent ? Theme.accentText : !root.enabled ? Theme.disabledText : root.role === "destructive" ? Theme.red : Theme.label
        opacity: root.prominent && !root.enabled ? 0.75 : 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        // A short title still gets a button of the regular width.
        implicitWidth: root.controlSize === "regular" ? 76 : 0
        implicitHeight: root.controlSize === "small" ? 20 : root.controlSize === "large" ? 34 : 26
        radius: root.controlSize === "small" ? 5 : root.controlSize === "large" ? 7 : 6
        color: root.prominent ? (!root.enabled ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
                                 : root.down ? Qt.darker(Theme.accent, 1.15)
                                 : root.hovered ? Qt.lighter(Theme.accent, 1.07) : Theme.accent)
                              : root.down ? "#e4e4e8" : root.hovered && root.enabled ? "#fafafa" : Theme.controlBackground
        // The focus shows in the ring alone: a bezel turning blue as well would read as a second ring.
        border.width: root.prominent ? 0 : 1
        border.color: Qt.rgba(0, 0, 0, 0.18)

        // The faint lower edge of a raised button.
        Rectangle {
            visible: !root.prominent && !root.down
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: parent.radius
            anchors.rightMargin: parent.radius
            height: 1
            color: Qt.rgba(0, 0, 0, 0.08)
        }
    }
}
