import QtQuick
import QtQuick.Controls
import Parlane

// A sheet attached to the main window: a modal panel over the window, centred, shown while `shown` holds.
// When the user dismisses it (Escape, where allowed), `dismissed` tells the host, which writes what the
// dismissal means; while the condition still holds the sheet comes straight back.
Popup {
    id: root

    property bool shown: false
    property bool dismissible: true
    property string file
    property var properties: ({})
    readonly property Item sheet: loader.item
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: dismissible ? Popup.CloseOnEscape : Popup.NoAutoClose
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.18) }

    background: Rectangle {
        radius: 10
        color: Theme.windowBackground
        border.color: Qt.rgba(0, 0, 0, 0.16)
    }

    contentItem: SheetLoader {
        id: loader
        file: root.file
        properties: root.properties
        active: true
    }

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: {
        if (shown) {
            dismissed()
            if (shown)
                open()
        }
    }
}
