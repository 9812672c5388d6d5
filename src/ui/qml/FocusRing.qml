import QtQuick
import Parlane

// The ring drawn around a control that has the keyboard focus: a Tab stop always shows where it is.
// Put it inside the control and bind `shown` to the control's visualFocus (or activeFocus for fields).
Rectangle {
    objectName: "focusRing"
    property bool shown: false
    property real inset: -3

    anchors.fill: parent
    anchors.margins: inset
    visible: shown
    color: "transparent"
    radius: 7
    border.width: 2
    border.color: Theme.focusRing
    z: 10
}
