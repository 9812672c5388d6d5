import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One person: the checkbox, who they are and what they will get, their note, and on the right their
// number and the line of the conversation with them. Unchecked people who could be texted are dimmed.
Item {
    id: row

    required property AppModel appModel
    required property Runner runner
    required property int index
    required property string recipientId
    required property string name
    required property string displayName
    required property string company
    required property bool alreadySent
    required property bool usable
    required property string issue
    required property bool issueIsNotice
    required property string text
    required property bool checked
    required property string note
    required property bool noteOpen
    required property bool offersNote
    required property string phone
    required property string phoneLabel
    required property bool hasThread
    required property string threadText
    required property bool threadMatches

    property alias checkBox: box

    implicitHeight: layout.implicitHeight + 10 + 1
    opacity: checked || !usable ? 1 : 0.72
    Accessible.role: Accessible.ListItem
    Accessible.name: displayName

    RowLayout {
        id: layout
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 5; leftMargin: 6; rightMargin: 6 }
        spacing: 12

        CheckBox {
            id: box
            checked: row.checked
            enabled: row.usable && !row.alreadySent && !row.runner.isActive
            padding: 0
            Accessible.name: "Select " + row.name
            onToggled: row.appModel.setSelected(row.recipientId, checked)
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
        }

        ColumnLayout {
            spacing: 3
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.minimumWidth: 0

            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Label {
                    text: row.displayName
                    font: Theme.headline
                    color: Theme.label
                    elide: Text.ElideRight
                    Layout.maximumWidth: implicitWidth
                    Layout.fillWidth: true
                }
                Label {
                    visible: row.company !== ""
                    text: row.company
                    font: Theme.body
                    color: Theme.secondary
                    elide: Text.ElideRight
                    Layout.maximumWidth: implicitWidth
                    Layout.fillWidth: true
                }
                RowLayout {
                    visible: row.alreadySent
                    spacing: 3
                    Icon { name: "checkmark.seal.fill"; size: 13; color: Theme.green }
                    Label { text: "Sent"; font: Theme.caption; color: Theme.green }
                }
                Item { Layout.fillWidth: true }
            }

            RowLayout {
                visible: row.issue !== ""
                spacing: 5
                Layout.fillWidth: true
                Icon {
                    name: row.issueIsNotice ? "info.circle" : "exclamationmark.triangle.fill"
                    color: row.issueIsNotice ? Theme.secondary : Theme.orangeIcon
                    size: 14
                    Layout.alignment: Qt.AlignTop
                }
                Label {
                    text: row.issue
                    font: Theme.callout
                    color: row.issueIsNotice ? Theme.secondary : Theme.label
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }

            // The personalised text, selectable for copying, at most three lines.
            Item {
                visible: row.text !== ""
                clip: true
                implicitHeight: Math.min(preview.contentHeight, 3 * fontMetrics.lineSpacing + 1)
                Layout.fillWidth: true
                FontMetrics { id: fontMetrics; font: Theme.callout }
                TextEdit {
                    id: preview
                    width: parent.width
                    text: row.text
                    font: Theme.callout
                    color: Theme.secondary
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    activeFocusOnPress: true
                    Accessible.name: row.text
                }
            }

            TextField {
                id: noteField
                visible: row.usable && row.noteOpen
                text: row.note
                placeholderText: "Personal note"
                font: Theme.callout
                enabled: !row.runner.isActive
                selectByMouse: true
                topPadding: 3
                bottomPadding: 3
                Accessible.name: "Personal note"
                onTextEdited: row.appModel.setNote(text, row.recipientId)
                // Emptying a note while typing keeps its field open.
                onActiveFocusChanged: if (activeFocus) row.appModel.editingNoteID = row.recipientId
                Layout.fillWidth: true
                Layout.maximumWidth: 420
                Layout.topMargin: 2
            }
            LinkButton {
                visible: row.usable && !row.noteOpen && row.offersNote && !row.runner.isActive
                text: "Add note"
                symbol: "square.and.pencil"
                font: Theme.caption
                onClicked: row.appModel.editingNoteID = row.recipientId
            }
        }

        Item { Layout.minimumWidth: 12 - 2 * layout.spacing; Layout.preferredWidth: 0 }

        ColumnLayout {
            spacing: 3
            Layout.alignment: Qt.AlignTop
            Layout.minimumWidth: 150

            Label {
                visible: row.phone !== ""
                text: row.phone
                font: Theme.callout
                color: Theme.label
                Layout.alignment: Qt.AlignRight
            }
            Label {
                visible: row.phoneLabel !== ""
                text: row.phoneLabel
                font: Theme.caption
                color: Theme.secondary
                Layout.alignment: Qt.AlignRight
            }
            RowLayout {
                visible: row.hasThread
                spacing: 4
                Layout.alignment: Qt.AlignRight
                Icon {
                    name: row.threadMatches ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
                    color: row.threadMatches ? Theme.green : Theme.red
                    size: 13
                }
                Label { text: row.threadText; font: Theme.caption; color: Theme.secondary }
            }
            Label {
                visible: !row.hasThread && row.usable
                text: "No thread yet"
                font: Theme.caption
                color: Theme.tertiary
                Layout.alignment: Qt.AlignRight
            }
        }
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 38 }
        height: 1
        color: Qt.rgba(0, 0, 0, 0.06)
    }
}
