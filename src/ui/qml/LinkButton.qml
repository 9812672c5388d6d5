import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// A button drawn as a link: its title (and symbol) in the accent colour, no bezel.
AbstractButton {
    id: root

    property string symbol
    property color tint: Theme.accent

    font: Theme.callout
    padding: 2
    hoverEnabled: true
    opacity: enabled ? 1 : 0.4
    Accessible.role: Accessible.Button
    Accessible.name: text
    // A screen reader's "press" clicks, as Space does.
    Accessible.onPressAction: if (root.enabled) root.clicked()

    FocusRing { shown: root.visualFocus; radius: 4; inset: -2 }

    contentItem: RowLayout {
        spacing: 4
        Icon {
            visible: root.symbol !== ""
            name: root.symbol
            size: root.font.pixelSize + 3
            color: root.tint
        }
        Label {
            textFormat: Text.PlainText
            text: root.text
            font.family: root.font.family
            font.pixelSize: root.font.pixelSize
            font.weight: root.font.weight
            color: root.pressed ? Qt.darker(root.tint, 1.3) : root.tint
            font.underline: root.hovered
        }
    }
    background: null
}
