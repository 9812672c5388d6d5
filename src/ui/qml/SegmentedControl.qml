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

    contentItem: RowLayout {
        spacing: 0
        Repeater {
            model: root.segments
            delegate: AbstractButton {
                id: segment

                required property int index
                required property string modelData

                readonly property bool chosen: index === root.currentIndex

                text: modelData
                checkable: false
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                Accessible.checked: chosen
                Accessible.checkable: true
                Accessible.onPressAction: if (root.enabled) root.activated(index)
                focusPolicy: Qt.TabFocus
                onClicked: root.activated(index)
                FocusRing { shown: segment.visualFocus; inset: -1; radius: 5 }

                background: Rectangle {
                    radius: 5
                    color: segment.chosen ? Theme.controlBackground : "transparent"
                    border.color: segment.chosen ? Qt.rgba(0, 0, 0, 0.10) : "transparent"
                }
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: segment.text
                    font: root.font
                    color: root.enabled ? Theme.label : Theme.disabledText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
