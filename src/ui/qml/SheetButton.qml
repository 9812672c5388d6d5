import QtQuick
import QtQuick.Controls

// A push button of the sheets and the settings window: plain, or prominent (filled with the accent
// colour) for a sheet's default action. Tab reaches them (with a ring); Space presses the focused one,
// while Return and Escape, which buttons leave alone, still reach the sheet.
Button {
    id: control

    property bool prominent: false

    font: Theme.body
    focusPolicy: Qt.TabFocus
    leftPadding: 14
    rightPadding: 14
    topPadding: 5
    bottomPadding: 5
    hoverEnabled: true
    Accessible.name: text
    // A screen reader's "press" clicks, as Space does.
    Accessible.onPressAction: if (control.enabled) control.clicked()

    FocusRing { shown: control.visualFocus }

    contentItem: Label {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: !control.enabled ? Theme.disabledText : control.prominent ? Theme.accentText : Theme.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 76
        implicitHeight: 26
        radius: 6
        opacity: control.enabled ? 1 : 0.45
        color: control.prominent ? (control.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent)
                                 : (control.down ? "#e4e4e7" : Theme.controlBackground)
        border.width: 1
        border.color: control.prominent ? Qt.darker(Theme.accent, 1.12) : Qt.rgba(0, 0, 0, 0.17)

        // The faint lower edge of a raised button.
        Rectangle {
            visible: !control.prominent && !control.down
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
