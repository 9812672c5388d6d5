import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane
import Parlane.App

// The right-hand column: the chosen list's message, the number texts go out from, the send controls that
// follow the engine through a run, and the run's activity.
Rectangle {
    id: root

    required property AppModel model
    required property Runner runner
    readonly property bool hasList: model.recipients.contactsAllowed && model.config.hasSelectedGroupID
    readonly property string runStatus: ScreenTexts.runStatus(runner.state, runner.done, runner.total,
                                                              runner.hasCurrent, runner.current,
                                                              runner.hasNextIn, runner.nextIn, runner.message)
    property alias editor: editor
    property alias insertMenu: insertMenu
    property alias senderMenu: senderMenu
    property alias sendButton: sendButton
    property alias insertButton: insertButton
    property alias senderButton: senderButton
    property alias stopButton: stopButton
    property alias pausedStopButton: pausedStopButton
    property alias resumeButton: resumeButton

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

    ColumnLayout {
        id: content
        visible: root.hasList
        anchors { fill: parent; margins: 16 }
        spacing: 18

        // The message.
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.fillHeight: false

            Label { text: "Message"; font: Theme.headline; color: Theme.label; Accessible.role: Accessible.Heading }

            ScrollView {
                id: editorScroll
                enabled: !root.runner.isActive
                Layout.fillWidth: true
                Layout.minimumHeight: 140
                Layout.preferredHeight: 200
                Layout.maximumHeight: 280
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                background: Rectangle {
                    radius: 8
                    color: Theme.textBackground
                    border.width: 1
                    border.color: editor.activeFocus ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.6) : Theme.separator
                    opacity: editorScroll.enabled ? 1 : 0.6
                }

                TextArea {
                    id: editor
                    // Typing keeps this binding: the model's text comes back identical, so neither the
                    // cursor nor the undo history is touched; another list's message replaces the text.
                    text: root.model.composer.template
                    font: Theme.body
                    color: Theme.label
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    padding: 6
                    background: null
                    Accessible.name: "Message"
                    onTextChanged: if (text !== root.model.composer.template) root.model.composer.setTemplate(text)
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
                    onClicked: insertMenu.open()
                    contentItem: RowLayout {
                        spacing: 4
                        Icon { name: "plus.circle"; size: 16; color: Theme.accent }
                        Label { text: insertButton.text; font: Theme.body; color: Theme.accent }
                        Icon { name: "expand_more"; size: 14; color: Theme.secondary }
                    }
                    background: null

                    Menu {
                        id: insertMenu
                        y: insertButton.height + 2
                        MenuItem {
                            text: "First name"
                            onTriggered: root.model.composer.setTemplate(root.model.composer.template + "{first_name}")
                        }
                        MenuItem {
                            text: "Personal note"
                            onTriggered: root.model.composer.setTemplate(root.model.composer.template + "{custom_note}")
                        }
                        MenuSeparator { }
                        MenuItem {
                            text: "Another version"
                            onTriggered: root.model.composer.setTemplate(root.model.composer.template + "\n---\n")
                        }
                    }
                }
                Item { Layout.fillWidth: true }
            }

            Label {
                objectName: "templateHint"
                text: ScreenTexts.templateHint(root.model.composer.template)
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

            Label { text: "Send from"; font: Theme.headline; color: Theme.label; Accessible.role: Accessible.Heading }

            Button {
                id: senderButton
                enabled: !root.runner.isActive
                text: ScreenTexts.senderTitle(root.model.config.senderNumber)
                hoverEnabled: true
                ToolTip.text: "The number your texts come from"
                ToolTip.visible: hovered
                ToolTip.delay: 600
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: "Send from"
                Accessible.description: text
                Layout.fillWidth: true
                onClicked: senderMenu.open()
                topPadding: 5
                bottomPadding: 5
                leftPadding: 8
                rightPadding: 6
                background: Rectangle {
                    implicitHeight: 26
                    radius: 6
                    color: senderButton.down ? "#e4e4e8" : Theme.controlBackground
                    border.color: senderButton.visualFocus ? Theme.accent : Qt.rgba(0, 0, 0, 0.18)
                    opacity: senderButton.enabled ? 1 : 0.6
                }
                contentItem: RowLayout {
                    spacing: 6
                    Icon { name: "iphone"; size: 16; color: Theme.secondary }
                    Label {
                        text: senderButton.text
                        font: Theme.body
                        color: Theme.label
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
                        model: root.model.history.numbers
                        delegate: MenuItem {
                            required property var modelData
                            text: ScreenTexts.displayPhone(modelData.number)
                            checkable: false
                            icon.name: ""
                            indicator: Icon {
                                x: 6
                                anchors.verticalCenter: parent.verticalCenter
                                visible: modelData.number === root.model.config.senderNumber
                                name: "checkmark"
                                size: 15
                            }
                            leftPadding: 26
                            onTriggered: root.model.recipients.chooseSenderNumber(modelData.number)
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

            ProminentButton {
                id: sendButton
                visible: root.runner.state === Runner.State.idle || root.runner.state === Runner.State.done
                text: ScreenTexts.sendTitle(root.model.recipients.selectionCount)
                enabled: root.model.recipients.selectionCount > 0
                onClicked: root.model.runController.requestSend()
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
                        text: root.runStatus
                        font: Theme.caption
                        color: Theme.secondary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }

                PushButton {
                    controlSize: "large"
                    id: stopButton
                    visible: root.runner.state === Runner.State.running
                    text: "Stop"
                    destructive: true
                    onClicked: root.runner.stop()
                    Layout.fillWidth: true
                }
                RowLayout {
                    visible: root.runner.state === Runner.State.paused
                    spacing: 8
                    Layout.fillWidth: true
                    PushButton {
                    controlSize: "large"
                        id: pausedStopButton
                        text: "Stop"
                        destructive: true
                        onClicked: root.runner.stop()
                        Layout.fillWidth: true
                    }
                    ProminentButton {
                        id: resumeButton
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
                                                     root.runner.total)
                text: root.runStatus
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        // The run's activity, once the run name has any.
        ActivityView {
            visible: root.runner.log.length > 0
            runner: root.runner
            replies: root.model.replies
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Item {
            visible: root.runner.log.length === 0
            Layout.fillHeight: true
        }
    }
}
