import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// The right-hand column: the chosen list's message, the number texts go out from, the send controls that
// follow the engine through a run, and the run's activity.
Rectangle {
    id: root

    required property Settings settings
    required property RecipientsController recipients
    required property Composer composer
    required property HistoryAccess history
    required property RunController runController
    required property ReplyTracker replies
    required property Runner runner
    // "Check with the Phone" under the activity, where texts go through the phone.
    property PhoneCheck phoneCheck: null
    readonly property bool hasList: recipients.contactsAllowed && settings.config.hasSelectedListId
    readonly property string runStatus: runController.endLine !== ""
                                        ? runController.endLine
                                        : ScreenTexts.runStatus(runner.state, runner.done, runner.total,
                                                                runner.hasCurrent, runner.current,
                                                                runner.hasNextIn, runner.nextIn, runner.message)
    // Insert goes where the user left the cursor in the message; before they have placed one, at the end.
    property bool cursorPlaced: false
    function insertAtCursor(piece) {
        // A planned message is the plan's: changing it asks first.
        if (root.runController.plan.waiting) {
            root.runController.plan.askToChange()
            return
        }
        if (!root.cursorPlaced)
            editor.cursorPosition = editor.length
        const at = editor.cursorPosition
        editor.insert(at, piece)
        editor.cursorPosition = at + piece.length
        editor.forceActiveFocus(Qt.OtherFocusReason)
    }
    property alias editor: editor
    property alias insertMenu: insertMenu
    property alias senderMenu: senderMenu
    property alias sendButton: sendButton
    property alias insertButton: insertButton
    property alias placeholderButton: placeholderButton
    property alias placeholderMenu: placeholderMenu
    property alias placeholderWarning: placeholderWarning
    property alias senderButton: senderButton
    property alias stopButton: stopButton
    property alias pausedStopButton: pausedStopButton
    property alias resumeButton: resumeButton
    property alias pauseButton: pauseButton
    property alias pausedNotice: pausedNotice
    property alias scroller: scroller

    color: Theme.windowBackground
    implicitWidth: 340

    EmptyState {
        objectName: "messagePlaceholder"
        anchors.fill: parent
        visible: !root.hasList
        icon: "text.bubble"
        title: "Your message"
        message: "Choose a list to write the message and send it."
    }

    // At the smallest window the pane is taller than the window: it scrolls, with its bar always shown.
    Flickable {
        id: scroller
        objectName: "composeScroller"
        visible: root.hasList
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: content.height + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ListScrollBar { }

    ColumnLayout {
        id: content
        x: 16
        y: 16
        width: scroller.width - 32
        // The editor and the activity list give up height before the pane scrolls: it scrolls only once they
        // are at their smallest.
        height: Math.max(scroller.height - 32, Layout.minimumHeight)
        spacing: 18

        // The message.
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.fillHeight: false

            Label { textFormat: Text.PlainText; text: "Message"; font: Theme.headline; color: Theme.label; Accessible.role: Accessible.Heading }

            // While a plan waits, the message and the people it froze are its own.
            Label {
                objectName: "planNotice"
                visible: root.runController.plan.waiting
                textFormat: Text.PlainText
                text: root.runController.planNotice
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            ScrollView {
                id: editorScroll
                enabled: !root.runner.isActive
                Layout.fillWidth: true
                Layout.minimumHeight: 140
                Layout.preferredHeight: 200
                Layout.maximumHeight: 280
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                // The frame is the editor's only margin: the same 6 points on either side of the text.
                padding: 0
                background: Rectangle {
                    radius: 8
                    color: Theme.textBackground
                    border.width: editor.activeFocus ? 2 : 1
                    border.color: editor.activeFocus ? Theme.focusRing : Theme.separator
                    opacity: editorScroll.enabled ? 1 : 0.6
                }

                TextArea {
                    id: editor
                    // Typing keeps this binding: the composer's text comes back identical, so neither the
                    // cursor nor the undo history is touched; another list's message replaces the text.
                    text: root.composer.template
                    readOnly: root.runController.plan.waiting
                    // An edit of a planned message asks first.
                    Keys.onPressed: if (readOnly) root.runController.plan.askToChange()
                    font: Theme.body
                    // Locked during a run, and drawn so: the text greys as the frame does.
                    color: enabled ? Theme.label : Theme.disabledText
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    padding: 6
                    // The style adds 4 on the left only; the message sits evenly in its frame.
                    leftPadding: 6
                    rightPadding: 6
                    background: null
                    Accessible.name: "Message"
                    // Tab and Backtab move the focus on, as in every other field; a message holds no tabs.
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    Keys.onTabPressed: (event) => { editor.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason); event.accepted = true }
                    Keys.onBacktabPressed: (event) => { editor.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason); event.accepted = true }
                    onTextChanged: if (text !== root.composer.template) root.composer.setTemplate(text)
                    onCursorPositionChanged: if (activeFocus) root.cursorPlaced = true
                }
            }

            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                AbstractButton {
                    id: insertButton
                    enabled: !root.runner.isActive
                    text: "Insert"
                    padding: 2
                    opacity: enabled ? 1 : 0.4
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: "Insert"
                    focusPolicy: Qt.StrongFocus
                    onClicked: insertMenu.open()
                    Accessible.onPressAction: if (enabled) insertMenu.open()
                    FocusRing { shown: insertButton.visualFocus; radius: 4; inset: -2 }
                    contentItem: RowLayout {
                        spacing: 4
                        Icon { name: "plus.circle"; size: 16; color: Theme.accent }
                        Label { textFormat: Text.PlainText; text: insertButton.text; font: Theme.body; color: Theme.accent }
                        Icon { name: "expand_more"; size: 14; color: Theme.secondary }
                    }
                    background: null

                    Menu {
                        id: insertMenu
                        y: insertButton.height + 2
                        MenuItem {
                            text: "First name"
                            onTriggered: root.insertAtCursor("{first_name}")
                        }
                        MenuItem {
                            text: "Personal note"
                            onTriggered: root.insertAtCursor("{custom_note}")
                        }
                        MenuSeparator { }
                        MenuItem {
                            text: "Another version"
                            onTriggered: root.insertAtCursor("\n---\n")
                        }
                    }
                }
                // A spreadsheet's columns are placeholders too; the menu offers every one of the list's.
                AbstractButton {
                    id: placeholderButton
                    objectName: "insertPlaceholder"
                    visible: root.composer.columnPlaceholders.length > 0
                    enabled: !root.runner.isActive
                    text: "Insert Placeholder"
                    padding: 2
                    opacity: enabled ? 1 : 0.4
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: text
                    focusPolicy: Qt.StrongFocus
                    onClicked: placeholderMenu.open()
                    Accessible.onPressAction: if (enabled) placeholderMenu.open()
                    FocusRing { shown: placeholderButton.visualFocus; radius: 4; inset: -2 }
                    contentItem: RowLayout {
                        spacing: 4
                        Label { textFormat: Text.PlainText; text: placeholderButton.text; font: Theme.body; color: Theme.accent }
                        Icon { name: "expand_more"; size: 14; color: Theme.secondary }
                    }
                    background: null

                    Menu {
                        id: placeholderMenu
                        y: placeholderButton.height + 2
                        Repeater {
                            model: root.composer.placeholders
                            MenuItem {
                                required property string modelData
                                text: modelData
                                onTriggered: {
                                    if (root.runController.plan.waiting) // qmllint disable unqualified
                                        root.runController.plan.askToChange() // qmllint disable unqualified
                                    else
                                        editor.insert(editor.cursorPosition, modelData) // qmllint disable unqualified
                                }
                            }
                        }
                    }
                }
                Item { Layout.fillWidth: true }
            }

            // Text in braces that names no placeholder of the list is sent as written: said before it is.
            Label {
                id: placeholderWarning
                objectName: "placeholderWarning"
                visible: text !== ""
                textFormat: Text.PlainText
                text: root.composer.placeholderWarningText
                font: Theme.caption
                color: Theme.orange
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            Label {
                textFormat: Text.PlainText
                objectName: "templateHint"
                text: ScreenTexts.templateHint(root.composer.template)
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        // The sending number.
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.fillHeight: false

            Label { textFormat: Text.PlainText; text: "Send from"; font: Theme.headline; color: Theme.label; Accessible.role: Accessible.Heading }

            Button {
                id: senderButton
                enabled: !root.runner.isActive
                text: ScreenTexts.senderTitle(root.settings.config.senderNumber)
                hoverEnabled: true
                ToolTip.text: "The number your texts come from"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: "Send from"
                Accessible.description: text
                Layout.fillWidth: true
                onClicked: senderMenu.open()
                Accessible.onPressAction: if (enabled) senderMenu.open()
                FocusRing { shown: senderButton.visualFocus }
                topPadding: 5
                bottomPadding: 5
                leftPadding: 8
                rightPadding: 6
                background: Rectangle {
                    implicitHeight: 26
                    radius: 6
                    color: senderButton.down ? "#e4e4e8" : Theme.controlBackground
                    // The focus shows in the ring alone, as on every button.
                    border.color: Qt.rgba(0, 0, 0, 0.18)
                    opacity: senderButton.enabled ? 1 : 0.6
                }
                contentItem: RowLayout {
                    spacing: 6
                    Icon { name: "iphone"; size: 16; color: Theme.secondary }
                    Label {
                        text: senderButton.text
                        textFormat: Text.PlainText
                        font: Theme.body
                        color: senderButton.enabled ? Theme.label : Theme.disabledText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Icon { name: "unfold_more"; size: 15; color: Theme.secondary }
                }

                Menu {
                    id: senderMenu
                    y: senderButton.height + 2
                    width: senderButton.width
                    Repeater {
                        model: root.history.numbers
                        delegate: MenuItem {
                            id: numberItem
                            required property var modelData
                            text: ScreenTexts.displayPhone(numberItem.modelData.number)
                            contentItem: Label {
                                textFormat: Text.PlainText
                                text: numberItem.text
                                font: Theme.body
                                color: numberItem.highlighted ? Theme.accentText : Theme.label
                                elide: Text.ElideRight
                            }
                            checkable: false
                            icon.name: ""
                            indicator: Icon {
                                x: 6
                                anchors.verticalCenter: parent.verticalCenter
                                visible: numberItem.modelData.number === root.settings.config.senderNumber
                                name: "checkmark"
                                size: 15
                            }
                            leftPadding: 26
                            // Qt 6.4's qmllint does not see this file's ids from inside a delegate, though QML does.
                            onTriggered: root.recipients.chooseSenderNumber(numberItem.modelData.number) // qmllint disable unqualified
                        }
                    }
                }
            }
        }

        // The send controls, by the engine's state, then the status caption.
        ColumnLayout {
            spacing: 10
            Layout.fillWidth: true
            Layout.fillHeight: false

            PushButton {
                id: sendButton
                role: "prominent"
                controlSize: "large"
                visible: root.runner.state === Runner.State.idle || root.runner.state === Runner.State.done
                text: ScreenTexts.sendTitle(root.recipients.selectionCount)
                enabled: root.recipients.selectionCount > 0
                onClicked: root.runController.requestSend()
                Layout.fillWidth: true
            }

            ColumnLayout {
                visible: root.runner.state === Runner.State.running || root.runner.state === Runner.State.paused
                spacing: 6
                Layout.fillWidth: true

                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    ProgressBar {
                        id: progress
                        objectName: "progress"
                        from: 0
                        to: root.runner.total < 1 ? 1 : root.runner.total
                        value: root.runner.done
                        Layout.fillWidth: true
                        background: Rectangle {
                            implicitHeight: 6
                            radius: 3
                            color: Qt.rgba(0, 0, 0, 0.09)
                        }
                        contentItem: Item {
                            implicitHeight: 6
                            Rectangle {
                                width: progress.visualPosition * parent.width
                                height: parent.height
                                radius: 3
                                color: Theme.accent
                            }
                        }
                    }
                    Label {
                        objectName: "progressStatus"
                        visible: root.runner.state !== Runner.State.paused
                        text: root.runStatus
                        textFormat: Text.PlainText
                        font: Theme.caption
                        color: Theme.secondary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    // A pause, the run's own (a wrong line, failures in a row, the sending hours) or the
                    // user's: the reason in full size on an orange strip, since the run waits for an answer.
                    Rectangle {
                        id: pausedNotice
                        objectName: "pausedNotice"
                        visible: root.runner.state === Runner.State.paused
                        color: Qt.rgba(Theme.orangeIcon.r, Theme.orangeIcon.g, Theme.orangeIcon.b, 0.14)
                        border.color: Qt.rgba(Theme.orangeIcon.r, Theme.orangeIcon.g, Theme.orangeIcon.b, 0.55)
                        radius: 8
                        implicitHeight: pausedRow.implicitHeight + 16
                        Layout.fillWidth: true
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: pausedText.text
                        RowLayout {
                            id: pausedRow
                            anchors { fill: parent; margins: 8 }
                            spacing: 8
                            Icon {
                                name: "pause.circle.fill"
                                size: 20
                                color: Theme.orange
                                Layout.alignment: Qt.AlignTop
                            }
                            Label {
                                id: pausedText
                                objectName: "pausedText"
                                text: root.runStatus
                                textFormat: Text.PlainText
                                font: Theme.body
                                color: Theme.label
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                }

                RowLayout {
                    visible: root.runner.state === Runner.State.running
                    spacing: 8
                    Layout.fillWidth: true
                    PushButton {
                        id: stopButton
                        controlSize: "large"
                        text: "Stop"
                        role: "destructive"
                        onClicked: root.runner.stop()
                        Layout.fillWidth: true
                    }
                    PushButton {
                        id: pauseButton
                        controlSize: "large"
                        objectName: "pauseButton"
                        text: "Pause"
                        onClicked: root.runner.pauseRun()
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    visible: root.runner.state === Runner.State.paused
                    spacing: 8
                    Layout.fillWidth: true
                    PushButton {
                        id: pausedStopButton
                        controlSize: "large"
                        text: "Stop"
                        role: "destructive"
                        onClicked: root.runner.stop()
                        Layout.fillWidth: true
                    }
                    PushButton {
                        id: resumeButton
                        role: "prominent"
                        controlSize: "large"
                        text: "Resume"
                        Accessible.description: "Ctrl+Return"
                        onClicked: root.runner.resume()
                        Layout.fillWidth: true
                    }
                }
            }

            PushButton {
                objectName: "stoppingButton"
                visible: root.runner.state === Runner.State.stopping
                text: "Stopping\u2026"
                enabled: false
            }

            Label {
                objectName: "runCaption"
                visible: ScreenTexts.showsRunCaption(root.runner.isActive, root.runner.state, root.runner.message,
                                                     root.runner.total, root.runner.ranUnderAnotherName)
                text: root.runStatus
                textFormat: Text.PlainText
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        // The run's activity, once the run name has any.
        ActivityView {
            id: activity
            visible: root.runner.logCount > 0 || root.runController.plan.waiting
            runner: root.runner
            runController: root.runController
            senderNumber: root.settings.config.senderNumber
            replies: root.replies
            phoneCheck: root.phoneCheck
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Item {
            visible: !activity.visible
            Layout.fillHeight: true
        }
    }
    }
}
