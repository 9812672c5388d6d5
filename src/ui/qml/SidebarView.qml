import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Parlane

// The list of lists: All Contacts, then every Contacts group, with their counts. Choosing a row chooses
// the list; the whole sidebar is locked while a run goes on.
Rectangle {
    id: root

    required property RecipientsController recipients
    required property Runner runner
    // The past runs, opened by the entry at the foot of the sidebar; none hides the entry.
    property RunsModel runs: null

    property alias list: listView
    property alias spreadsheetDialog: spreadsheetDialog
    property alias spreadsheetMenu: spreadsheetMenu

    // The file dialog for "Add Spreadsheet…", here and in the File menu.
    function askForSpreadsheet() {
        spreadsheetDialog.open()
    }

    // A spreadsheet list's menu: under the mouse for a right-click, under the row for the keyboard.
    function openSpreadsheetMenu(listId: string, row: Item) {
        spreadsheetMenu.listId = listId
        if (row)
            spreadsheetMenu.popup(row, 18, row.height)
        else
            spreadsheetMenu.popup()
    }

    color: Theme.sidebarBackground
    enabled: !runner.isActive
    Accessible.role: Accessible.List
    Accessible.name: "Lists"

    ListsModel {
        id: lists
        controller: root.recipients
    }

    ListView {
        id: listView
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: runsEntry.top; topMargin: 10 }
        clip: true
        model: lists
        // While the runs are shown no list is the chosen row.
        currentIndex: root.runs && root.runs.shown ? -1 : lists.selectedRow
        boundsBehavior: Flickable.StopAtBounds
        opacity: root.enabled ? 1 : 0.5
        keyNavigationEnabled: false
        // One Tab stop: the arrows choose the list above or below.
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: "Lists"
        Keys.onUpPressed: if (currentIndex > 0) root.recipients.selectList(lists.listIdAt(currentIndex - 1))
        Keys.onDownPressed: if (currentIndex + 1 < count) root.recipients.selectList(lists.listIdAt(currentIndex + 1))
        // The chosen spreadsheet's menu by the keys the desktop opens a context menu with.
        Keys.onMenuPressed: if (root.recipients.isSpreadsheet) root.openSpreadsheetMenu(lists.listIdAt(currentIndex), currentItem)
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier) && root.recipients.isSpreadsheet) {
                root.openSpreadsheetMenu(lists.listIdAt(currentIndex), currentItem)
                event.accepted = true
            }
        }

        header: Label {
            textFormat: Text.PlainText
            text: "Lists"
            font: Theme.sectionHeader
            color: Theme.secondary
            leftPadding: 18
            bottomPadding: 4
            Accessible.role: Accessible.Heading
        }

        // The added spreadsheets stand under a heading of their own; the address book's lists under none.
        section.property: "section"
        section.delegate: Label {
            required property string section
            textFormat: Text.PlainText
            text: section
            visible: section !== ""
            height: visible ? implicitHeight : 0
            font: Theme.sectionHeader
            color: Theme.secondary
            leftPadding: 18
            topPadding: 14
            bottomPadding: 4
            Accessible.role: Accessible.Heading
        }

        footer: LinkButton {
            id: addSpreadsheetButton
            objectName: "addSpreadsheet"
            x: 14
            topPadding: 14
            text: "Add Spreadsheet\u2026"
            symbol: "plus.circle"
            onClicked: root.askForSpreadsheet() // qmllint disable unqualified
        }

        delegate: ItemDelegate {
            id: row

            required property int index
            required property string listId
            required property string name
            required property string listCount
            required property string symbol
            required property bool spreadsheet
            required property string caption
            required property bool problem

            readonly property bool selected: ListView.isCurrentItem

            width: ListView.view.width
            height: caption !== "" ? 48 : 30
            leftPadding: 18
            rightPadding: 18
            bottomPadding: caption !== "" ? 18 : 0
            focusPolicy: Qt.NoFocus
            Accessible.name: name + ", " + listCount
            Accessible.role: Accessible.ListItem
            Accessible.selected: selected

            FocusRing { shown: row.selected && row.ListView.view.activeFocus; anchors.leftMargin: 6; anchors.rightMargin: 6; inset: 0 }

            background: Rectangle {
                anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
                radius: 5
                color: row.selected ? Theme.selectedRow : (row.hovered ? Qt.rgba(0, 0, 0, 0.04) : "transparent")
            }
            // Declared below, not in place: the tooltip reads whether the name is cut short, so the content
            // is made with the row either way.
            contentItem: rowContent
            RowLayout {
                id: rowContent
                spacing: 7
                Icon {
                    name: row.symbol
                    size: 17
                    color: Theme.accent
                    Layout.preferredWidth: 20
                }
                Label {
                    id: rowName
                    textFormat: Text.PlainText
                    text: row.name
                    font: Theme.body
                    color: Theme.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Label {
                    textFormat: Text.PlainText
                    text: row.listCount
                    font: Theme.callout
                    color: Theme.secondary
                }
            }
            // Qt 6.4's qmllint does not see this file's ids from inside a delegate, though QML does.
            onClicked: {
                root.recipients.selectList(row.listId) // qmllint disable unqualified
                root.runs?.close() // qmllint disable unqualified
            }
            // A name cut short shows whole on hover.
            PlainToolTip {
                visible: row.hovered && rowName.truncated
                text: row.name
            }
            // A spreadsheet's line under its name: why it shows nobody, or how its text was read.
            Label {
                objectName: "listCaption"
                visible: row.caption !== ""
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 45; rightMargin: 18; bottomMargin: 5 }
                textFormat: Text.PlainText
                text: row.caption
                font: Theme.caption
                color: row.problem ? Theme.orange : Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TapHandler {
                enabled: row.spreadsheet
                acceptedButtons: Qt.RightButton
                onTapped: root.openSpreadsheetMenu(row.listId, null) // qmllint disable unqualified
            }
        }
    }

    // Every past run: a view of its own in the place of the list.
    ItemDelegate {
        id: runsEntry
        objectName: "runsEntry"
        readonly property bool selected: root.runs !== null && root.runs.shown
        visible: root.runs !== null
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: 10 }
        height: visible ? 30 : 0
        leftPadding: 18
        rightPadding: 18
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.ListItem
        Accessible.name: "Runs"
        Accessible.selected: runsEntry.selected
        background: Rectangle {
            anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
            radius: 5
            color: runsEntry.selected ? Theme.selectedRow : (runsEntry.hovered ? Qt.rgba(0, 0, 0, 0.04) : "transparent")
        }
        contentItem: RowLayout {
            spacing: 7
            Icon {
                name: "clock"
                size: 17
                color: Theme.accent
                Layout.preferredWidth: 20
            }
            Label {
                textFormat: Text.PlainText
                text: "Runs"
                font: Theme.body
                color: Theme.label
                Layout.fillWidth: true
            }
        }
        onClicked: root.runs.show()
    }

    Menu {
        id: spreadsheetMenu
        property string listId
        MenuItem {
            text: "Columns\u2026"
            onTriggered: root.recipients.openColumns(spreadsheetMenu.listId)
        }
        MenuItem {
            text: "Remove from Parlane"
            onTriggered: root.recipients.removeSpreadsheet(spreadsheetMenu.listId)
        }
    }

    FileDialog {
        id: spreadsheetDialog
        title: "Add Spreadsheet"
        nameFilters: ["Spreadsheets (*.csv *.tsv *.txt *.xlsx *.ods)", "All files (*)"]
        onAccepted: root.recipients.addSpreadsheet(String(spreadsheetDialog.selectedFile))
    }
}
