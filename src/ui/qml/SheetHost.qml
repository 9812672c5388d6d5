import QtQuick
import QtQuick.Controls
import Parlane

// A sheet attached to the main window: a modal panel over the window, centred, shown while `shown` holds.
// When the user dismisses it (Escape, where allowed), `dismissed` tells the host, which writes what the
// dismissal means; while the condition still holds the sheet comes straight back.
Dialog {
    id: root

    // What a screen reader calls the sheet; never drawn (a sheet shows its own heading).
    property alias sheetTitle: root.title
    property bool shown: false
    property bool dismissible: true
    // The sheet, declared inside the host with the objects it shows. It is made the first time the host
    // opens, not with the window: most sessions never show most sheets, and the window's first frame waits
    // for whatever is made with it. Once made it stays, with what was typed into it; it takes the keyboard
    // focus whenever the host opens.
    default property Component sheet
    // A body made with the host instead, for a dialog whose parts are declared where the dialog is.
    property alias body: root.contentItem
    property bool sheetMade: false
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    padding: 0
    header: null
    footer: null
    closePolicy: dismissible ? Popup.CloseOnEscape : Popup.NoAutoClose
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.18) }

    background: Rectangle {
        radius: 10
        color: Theme.windowBackground
        border.color: Qt.rgba(0, 0, 0, 0.16)
    }

    contentItem: Loader {
        active: root.sheetMade
        focus: true
        sourceComponent: root.sheet
    }

    function present() {
        root.sheetMade = true
        open()
    }
    onShownChanged: shown ? present() : close()
    Component.onCompleted: if (shown) present()
    onClosed: {
        if (shown) {
            dismissed()
            if (shown)
                open()
        }
    }
}
