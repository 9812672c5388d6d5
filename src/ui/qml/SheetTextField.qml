import QtQuick
import QtQuick.Controls

// A text field with the rounded-border style of the sheets and the settings window.
TextField {
    id: control

    font: Theme.body
    selectByMouse: true
    leftPadding: 7
    rightPadding: 7
    topPadding: 4
    bottomPadding: 4
    color: enabled ? Theme.label : Theme.tertiary
    placeholderTextColor: Theme.tertiary
    selectionColor: Theme.accent
    selectedTextColor: Theme.accentText

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 24
        radius: 5
        color: control.enabled ? Theme.textBackground : Qt.rgba(0, 0, 0, 0.03)
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.accent : Qt.rgba(0, 0, 0, 0.2)
    }
}
