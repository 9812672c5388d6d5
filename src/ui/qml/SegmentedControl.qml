import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// A two-or-more-segment switch in the small control size; `currentIndex` names the chosen segment.
Control {
    id: root

    property var segments: []
    property int currentIndex: 0
    signal activated(int index)

    implicitHeight: 22
    padding: 2
    font: Theme.caption
    Accessible.role: Accessible.PageTabList

    background: Rectangle {
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.07)
        border.color: Qt.rgba(0, 0, 0, 0.06)
    }

    // Declared below, not in place: its segments have ids, so it is made with the control either way.
    contentItem: segmentRow

    RowLayout {
        id: segmentRow
        spacing: 0
        Repeater {
            model: root.segments
            delegate: AbstractButton {
                id: segment

                required property int index
                required property string modelData

                // Qt 6.4's qmllint does not see this file's ids from inside a delegate, though QML does.
                readonly property bool chosen: segment.index === root.currentIndex // qmllint disable unqualified

                text: segment.modelData
                checkable: false
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                Accessible.role: Accessible.PageTab
                Accessible.name: segment.modelData
                Accessible.checked: segment.chosen
                Accessible.checkable: true
                Accessible.onPressAction: if (segment.enabled) segment.clicked()
                focusPolicy: Qt.TabFocus
                onClicked: root.activated(segment.index) // qmllint disable unqualified
                FocusRing { shown: segment.visualFocus; inset: -1; radius: 5 }

                background: Rectangle {
                    radius: 5
                    color: segment.chosen ? Theme.controlBackground : "transparent"
                    border.color: segment.chosen ? Qt.rgba(0, 0, 0, 0.10) : "transparent"
                }
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: segment.text
                    font: segment.font
                    color: segment.enabled ? Theme.label : Theme.disabledText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
