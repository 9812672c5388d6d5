import QtQuick
import QtQuick.Controls
import Parlane

// A push button in the prominent style (filled with the accent colour) and the large control size.
Button {
    id: root

    font.family: Theme.body.family
    font.pixelSize: 14
    font.weight: Font.DemiBold
    topPadding: 8
    bottomPadding: 8
    leftPadding: 14
    rightPadding: 14
    Accessible.name: text
    // A screen reader's "press" clicks, as Space does.
    Accessible.onPressAction: if (root.enabled) root.clicked()

    FocusRing { shown: root.visualFocus }

    contentItem: Label {
        textFormat: Text.PlainText
        text: root.text
        font: root.font
        color: Theme.accentText
        opacity: root.enabled ? 1 : 0.75
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 34
        radius: 7
        color: !root.enabled ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
             : root.down ? Qt.darker(Theme.accent, 1.15)
             : root.hovered ? Qt.lighter(Theme.accent, 1.07) : Theme.accent
        border.width: root.visualFocus ? 2 : 0
        border.color: Qt.darker(Theme.accent, 1.4)
    }
}
