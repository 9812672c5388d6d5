import QtQuick
import QtQuick.Controls
import Parlane

// One person: the checkbox, who they are and what they will get, their note, and on the right their
// number and the line of the conversation with them. Unchecked people who could be texted are dimmed.
Item {
    id: row

    required property RecipientsController recipients
    required property Composer composer
    required property Runner runner
    required property int index
    required property string recipientId
    required property string name
    required property string displayName
    required property string company
    required property bool alreadySent
    required property bool sentUnconfirmed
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
    required property bool optedOut
    required property string replyLine
    required property string firstName

    property alias checkBox: box
    property alias noteField: noteField
    property alias previewTip: previewTip
    // Set by "Add note": the field takes the cursor as soon as it opens.
    property bool noteFocusWanted: false
    // The list itself holds the keys, not a note field inside it: one ring at a time.
    readonly property bool keyboardCurrent: ListView.isCurrentItem && ListView.view && ListView.view.activeFocus
                                            && (Window.activeFocusItem === row || Window.activeFocusItem === ListView.view)

    // Space on the list toggles the current person, as a click on the box would.
    function toggle() {
        if (box.enabled)
            row.recipients.setSelected(row.recipientId, !row.checked)
    }
    function openNote() {
        if (!row.usable || row.runner.isActive)
            return
        if (row.noteOpen) {
            noteField.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        row.noteFocusWanted = true
        row.recipients.editingNoteID = row.recipientId
    }
    // Later, once the field's own visibility has followed.
    // Qt 6.4's qmllint takes Qt.callLater for a property, though it is the Qt object's method.
    onNoteOpenChanged: if (noteOpen && noteFocusWanted) Qt.callLater(row.focusNote) // qmllint disable type
    function focusNote() {
        if (!noteFocusWanted)
            return
        noteFocusWanted = false
        noteField.forceActiveFocus(Qt.OtherFocusReason)
    }
    ListView.onReused: noteFocusWanted = false
    // Return or Escape in the note field hands the keys back to the list on this person, so the list's
    // own Return never opens someone else's note. An empty field closes; a written note stays shown.
    function leaveNote() {
        const view = row.ListView.view
        if (row.recipients.editingNoteID === row.recipientId)
            row.recipients.editingNoteID = ""
        if (view) {
            view.currentIndex = row.index
            view.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    // Laid out by hand with positioners: wrapped texts then always get the height of their final width.
    implicitHeight: Math.max(box.implicitHeight + 1, left.height, right.height) + 10 + 1
    // Unchecked people are told apart by their box and a lighter name, not by fading the whole row: faded
    // texts fell below a readable contrast.
    Accessible.role: Accessible.ListItem
    Accessible.name: ScreenTexts.personReading(displayName, phone, checked, text, issue, alreadySent)
    Accessible.checkable: usable && !alreadySent
    Accessible.checked: checked
    Accessible.selected: ListView.isCurrentItem
    Accessible.onToggleAction: row.toggle()
    Accessible.onPressAction: row.toggle()

    FocusRing { shown: row.keyboardCurrent; inset: 0; radius: 6 }

    CheckBox {
        id: box
        x: 6
        y: 5 + 1
        checked: row.checked
        enabled: row.usable && !row.alreadySent && !row.runner.isActive
        padding: 0
        // The list is the Tab stop; Space there toggles the current person.
        focusPolicy: Qt.NoFocus
        Accessible.name: "Select " + row.name
        indicator: Rectangle {
            implicitWidth: 16
            implicitHeight: 16
            radius: 4
            color: box.checked ? (box.enabled ? Theme.accent : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.45))
                               : (box.enabled ? Theme.controlBackground : Qt.rgba(0, 0, 0, 0.04))
            border.width: box.checked ? 0 : 1
            border.color: box.visualFocus ? Theme.accent : Qt.rgba(0, 0, 0, box.enabled ? 0.28 : 0.14)
            Icon {
                anchors.centerIn: parent
                visible: box.checked
                name: "checkmark"
                size: 14
                font.weight: Font.Bold
                color: Theme.accentText
            }
        }
        // Any way the box turns, a click or a screen reader's toggle action (which emits no toggled()), the
        // person's check follows it; the model's own changes come back equal and do nothing.
        onCheckedChanged: if (checked !== row.checked) row.recipients.setSelected(row.recipientId, checked)
    }

    Column {
        id: left
        x: box.x + box.width + 12
        y: 5
        width: right.x - 12 - x
        spacing: 3

        Row {
            id: nameLine
            spacing: 6
            width: parent.width
            Label {
                id: nameLabel
                textFormat: Text.PlainText
                objectName: "nameLabel"
                width: Math.min(Math.ceil(implicitWidth), nameLine.width)
                text: row.displayName
                font: Theme.headline
                color: row.checked || !row.usable ? Theme.label : Theme.secondary
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                id: companyLabel
                textFormat: Text.PlainText
                objectName: "companyLabel"
                visible: row.company !== ""
                width: Math.max(0, Math.min(Math.ceil(implicitWidth),
                                            nameLine.width - nameLabel.width - nameLine.spacing
                                            - (sentBadge.visible ? sentBadge.width + nameLine.spacing : 0)))
                text: row.company
                font: Theme.body
                color: Theme.secondary
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            HoverHandler { id: nameHover }
            PlainToolTip {
                visible: nameHover.hovered && (nameLabel.truncated || companyLabel.truncated)
                text: row.company !== "" && row.company !== row.displayName ? row.displayName + " \u00b7 " + row.company
                                                                            : row.displayName
            }
            Row {
                id: sentBadge
                objectName: "sentBadge"
                visible: row.alreadySent
                spacing: 3
                anchors.verticalCenter: parent.verticalCenter
                // Handed to Messages, which never recorded it: counted as sent, but worth a look on the phone.
                Icon {
                    objectName: "sentIcon"
                    name: row.sentUnconfirmed ? "exclamationmark.circle.fill" : "checkmark.seal.fill"
                    size: 13
                    color: row.sentUnconfirmed ? Theme.orangeIcon : Theme.green
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    objectName: "sentText"
                    textFormat: Text.PlainText
                    text: row.sentUnconfirmed ? "Not confirmed" : "Sent"
                    font: Theme.caption
                    color: row.sentUnconfirmed ? Theme.label : Theme.green
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        Item {
            objectName: "issueLine"
            visible: row.issue !== ""
            width: parent.width
            height: issueText.height
            Icon {
                id: issueIcon
                objectName: "issueIcon"
                y: 1
                name: row.issueIsNotice ? "info.circle" : "exclamationmark.triangle.fill"
                color: row.issueIsNotice ? Theme.secondary : Theme.orangeIcon
                size: 14
            }
            Label {
                id: issueText
                textFormat: Text.PlainText
                objectName: "issueText"
                x: issueIcon.width + 5
                width: parent.width - x
                text: row.issue
                font: Theme.callout
                color: row.issueIsNotice ? Theme.secondary : Theme.label
                wrapMode: Text.WordWrap
            }
        }

        // The personalised text, selectable for copying, at most three lines.
        Item {
            objectName: "preview"
            visible: row.text !== ""
            width: parent.width
            height: Math.min(preview.contentHeight, 3 * fontMetrics.lineSpacing + 1)
            clip: true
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
                Accessible.name: row.text
            }
            // Cut after three lines: the ellipsis says there is more, the tooltip shows all of it.
            // It covers the last line from the start of a letter, so no letter shows cut in half before it.
            Label {
                id: ellipsis
                objectName: "previewEllipsis"
                readonly property real lastLineY: 2.5 * fontMetrics.lineSpacing
                readonly property real letterStart: preview.positionToRectangle(
                    preview.positionAt(parent.width - implicitWidth, lastLineY)).x
                textFormat: Text.PlainText
                visible: preview.contentHeight > parent.height + 1
                x: Math.max(0, Math.min(letterStart, parent.width - implicitWidth))
                width: parent.width - x
                anchors.bottom: parent.bottom
                text: "\u2026"
                font: Theme.callout
                color: Theme.secondary
                leftPadding: 6
                background: Rectangle { color: Theme.contentBackground }
            }
            HoverHandler { id: previewHover }
            PlainToolTip {
                id: previewTip
                visible: previewHover.hovered && preview.contentHeight > parent.height + 1
                text: row.text
            }
        }

        ReplyLine {
            objectName: "rowReply"
            text: row.replyLine
            width: parent.width
        }

        Item {
            visible: row.usable && row.noteOpen
            width: parent.width
            height: noteField.height + 2 + noteScope.height
            TextField {
                id: noteField
                objectName: "noteField"
                y: 2
                width: Math.min(parent.width, 420)
                text: row.note
                placeholderText: "Personal note"
                font: Theme.callout
                enabled: !row.runner.isActive
                selectByMouse: true
                topPadding: 4
                bottomPadding: 4
                leftPadding: 7
                Accessible.name: "Personal note for " + row.displayName
                color: enabled ? Theme.label : Theme.disabledText
                placeholderTextColor: Theme.tertiary
                background: Rectangle {
                    radius: 5
                    color: noteField.enabled ? Theme.textBackground : Qt.rgba(0, 0, 0, 0.03)
                    border.width: noteField.activeFocus ? 2 : 1
                    border.color: noteField.activeFocus ? Theme.accent : Qt.rgba(0, 0, 0, 0.2)
                }
                onTextEdited: row.composer.setNote(text, row.recipientId)
                Keys.onReturnPressed: (event) => { event.accepted = true; row.leaveNote() }
                Keys.onEnterPressed: (event) => { event.accepted = true; row.leaveNote() }
                Keys.onEscapePressed: (event) => { event.accepted = true; row.leaveNote() }
                // Emptying a note while typing keeps its field open.
                onActiveFocusChanged: if (activeFocus) row.recipients.editingNoteID = row.recipientId
            }
            Label {
                id: noteScope
                objectName: "noteScope"
                textFormat: Text.PlainText
                y: noteField.y + noteField.height + 2
                width: noteField.width
                text: ScreenTexts.noteScope(row.firstName, row.displayName)
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.WordWrap
            }
        }
        LinkButton {
            objectName: "allowAgain"
            visible: row.optedOut && !row.runner.isActive
            text: "Allow again…"
            font: Theme.caption
            // The list is the one Tab stop for its people; a screen reader presses the link by its action.
            focusPolicy: Qt.NoFocus
            onClicked: row.recipients.askToAllowAgain(row.recipientId)
        }
        LinkButton {
            objectName: "addNote"
            visible: row.usable && !row.noteOpen && row.offersNote && !row.runner.isActive
            text: "Add note"
            symbol: "square.and.pencil"
            font: Theme.caption
            // Return on the list opens the current person's note.
            focusPolicy: Qt.NoFocus
            onClicked: row.openNote()
        }
    }

    Column {
        id: right
        x: parent.width - 6 - width
        y: 5
        width: Math.max(110, phoneText.implicitWidth, labelText.implicitWidth, threadLine.implicitWidth)
        spacing: 3

        Label {
            id: phoneText
            textFormat: Text.PlainText
            objectName: "phoneText"
            visible: row.phone !== ""
            anchors.right: parent.right
            text: row.phone
            font: Theme.callout
            color: Theme.label
        }
        Label {
            id: labelText
            textFormat: Text.PlainText
            objectName: "phoneLabel"
            visible: row.phoneLabel !== ""
            anchors.right: parent.right
            text: row.phoneLabel
            font: Theme.caption
            color: Theme.secondary
        }
        Row {
            id: threadLine
            objectName: "threadLine"
            visible: row.hasThread
            anchors.right: parent.right
            spacing: 4
            Icon {
                objectName: "threadIcon"
                name: row.threadMatches ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
                color: row.threadMatches ? Theme.green : Theme.red
                size: 13
                anchors.verticalCenter: parent.verticalCenter
            }
            Label { textFormat: Text.PlainText; objectName: "threadText"; text: row.threadText; font: Theme.caption; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "noThread"
            visible: !row.hasThread && row.usable
            anchors.right: parent.right
            text: "No thread yet"
            font: Theme.caption
            color: Theme.tertiary
        }
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 38 }
        height: 1
        color: Qt.rgba(0, 0, 0, 0.06)
    }
}
