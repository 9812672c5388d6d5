import QtQuick
import QtQuick.Controls
import Parlane

// A menu of ShortcutMenuItems, as wide as its widest item: the style's menu keeps a width of its own,
// which cut titles that share their row with a shortcut.
Menu {
    id: menu

    delegate: ShortcutMenuItem { }
    width: {
        let widest = menu.implicitWidth - menu.leftPadding - menu.rightPadding
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item)
                widest = Math.max(widest, item.implicitWidth)
        }
        return widest + menu.leftPadding + menu.rightPadding
    }
}
