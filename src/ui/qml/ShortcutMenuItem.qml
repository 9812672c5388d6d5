import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// A menu item that shows its keyboard shortcut at the right, as desktop menus do.
MenuItem {
    id: item

    readonly property string shortcutText: action ? ScreenTexts.shortcutText(action.shortcut) : ""

    Accessible.name: text
    Accessible.description: shortcutText

    contentItem: RowLayout {
        spacing: 24
        Label {
            objectName: "menuItemText"
            textFormat: Text.PlainText
            text: item.text
            font: Theme.body
            color: item.enabled ? (item.highlighted ? Theme.accentText : Theme.label) : Theme.disabledText
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            objectName: "shortcutText"
            textFormat: Text.PlainText
            visible: item.shortcutText !== ""
            text: item.shortcutText
            font: Theme.body
            color: item.enabled ? (item.highlighted ? Theme.accentText : Theme.secondary) : Theme.disabledText
        }
    }
    background: Rectangle {
        implicitWidth: 220
        implicitHeight: 26
        color: item.highlighted ? Theme.accent : "transparent"
        radius: 4
    }
}
