import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// All/Selected, the search field, and the check/uncheck buttons, locked while a run goes on.
Item {
    id: root

    required property RecipientsController recipients
    required property Runner runner
    property alias searchField: search
    property alias showControl: show
    property alias selectButton: selectButton
    property alias clearButton: clearButton

    enabled: !runner.isActive
    implicitHeight: bar.implicitHeight + 16
    opacity: enabled ? 1 : 0.55

    // Too narrow for one row (the smallest window): the check buttons go to a row of their own, whole.
    readonly property bool narrow: width < 216 + 120 + 3 * 12 + buttons.implicitWidth + 2 * 16 + 8

    GridLayout {
        id: bar
        anchors { fill: parent; leftMargin: 16; rightMargin: 16; topMargin: 8; bottomMargin: 8 }
        columns: root.narrow ? 2 : 3
        columnSpacing: 12
        rowSpacing: 6

        SegmentedControl {
            id: show
            segments: ["All", "Selected", "Replies"]
            currentIndex: root.recipients.selectedOnly ? 1 : root.recipients.repliesOnly ? 2 : 0
            onActivated: (index) => {
                root.recipients.selectedOnly = index === 1
                root.recipients.repliesOnly = index === 2
            }
            Accessible.name: "Show"
            ToolTip.text: "Show everyone, only the people you checked, or the people of the run who replied"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            hoverEnabled: true
            Layout.preferredWidth: 216
            Layout.minimumWidth: 216
        }
        SearchField {
            id: search
            recipients: root.recipients
            Layout.fillWidth: true
            Layout.minimumWidth: 120
            Layout.maximumWidth: root.narrow ? 100000 : 260
        }
        RowLayout {
            id: buttons
            spacing: 12
            Layout.columnSpan: root.narrow ? 2 : 1
            Layout.fillWidth: true
            Item { Layout.fillWidth: true; Layout.minimumWidth: root.narrow ? 0 : 8 }
            LinkButton {
                id: selectButton
                text: ScreenTexts.selectButtonTitle(root.recipients.searchText, root.recipients.selectedOnly,
                                                    root.recipients.repliesOnly)
                font: Theme.caption
                onClicked: root.recipients.selectAll()
            }
            LinkButton {
                id: clearButton
                text: ScreenTexts.clearButtonTitle(root.recipients.searchText, root.recipients.selectedOnly,
                                                   root.recipients.repliesOnly)
                font: Theme.caption
                onClicked: root.recipients.clearSelection()
            }
        }
    }
}
