import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// How to grant Full Disk Access, in three steps beside a looping drawing of the switch being turned on.
// Shown while model.firstStart.fdaHelpVisible; Not Now and a readable history (Check Again) close it. A host that
// dismisses it by other means sets only model.firstStart.showingFDAHelp = false.
FocusScope {
    id: sheet

    required property var model

    readonly property var steps: ["Click Open System Settings. It opens Privacy & Security, then Full Disk Access.", "Turn on Parlane. If it isn't in the list, click the plus button and choose Parlane from Applications. macOS asks for your password or Touch ID.", "When macOS asks, choose Quit & Reopen. Parlane starts again and finds your number."]

    implicitWidth: 720
    implicitHeight: content.implicitHeight + 2 * 24
    focus: true

    function notNow() {
        sheet.model.firstStart.skippedFDAHelp = true;
        sheet.model.firstStart.showingFDAHelp = false;
    }
    function checkAgain() {
        sheet.model.history.refreshDB();
    }
    function openSettings() {
        sheet.model.openFullDiskAccessSettings();
    }

    Keys.onEscapePressed: event => {
        event.accepted = true;
        notNow();
    }
    Keys.onReturnPressed: event => {
        event.accepted = true;
        openSettings();
    }
    Keys.onEnterPressed: event => {
        event.accepted = true;
        openSettings();
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: sheet.width - 2 * 24
        spacing: 18

        Label {
            textFormat: Text.PlainText
            text: "Parlane needs Full Disk Access"
            font: Theme.title2Semibold
        }

        Label {
            textFormat: Text.PlainText
            text: "Messages keeps its history in a folder macOS protects. Parlane reads it to check which of your numbers each text goes out on, and it pauses a run if a text leaves on the wrong one. Nothing from Messages leaves your Mac."
            font: Theme.body
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 22
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 14
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop

                Repeater {
                    model: sheet.steps
                    delegate: RowLayout {
                        required property int index
                        required property string modelData

                        spacing: 10
                        Layout.fillWidth: true

                        Rectangle {
                            width: 22
                            height: 22
                            radius: 11
                            color: Theme.accent
                            Layout.alignment: Qt.AlignTop

                            Label {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: index + 1
                                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.callout.pixelSize, weight: Font.DemiBold })
                                color: "white"
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "step" + (index + 1)
                            text: modelData
                            font: Theme.body
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 2
                        }
                    }
                }
            }

            FullDiskAccessAnimation {
                id: animation
                objectName: "animation"
                clockModel: sheet.model
                Layout.preferredWidth: 320
                Layout.preferredHeight: 200
                Layout.alignment: Qt.AlignTop
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            PushButton {
                objectName: "notNow"
                text: "Not Now"
                onClicked: sheet.notNow()
            }
            Item {
                Layout.fillWidth: true
            }
            PushButton {
                objectName: "checkAgain"
                text: "Check Again"
                onClicked: sheet.checkAgain()
            }
            PushButton {
                objectName: "openSettings"
                text: "Open System Settings"
                role: "prominent"
                onClicked: sheet.openSettings()
            }
        }
    }
}
