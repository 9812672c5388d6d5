import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// How to grant Full Disk Access, in three steps beside a looping drawing of the switch being turned on.
// Shown while firstStart.fdaHelpVisible; Not Now (Escape) and a readable history (Check Again) close it; Return
// opens System Settings. A host that dismisses it by other means sets only firstStart.showingFDAHelp = false.
Sheet {
    id: sheet

    required property FirstStartFlow firstStart
    required property HistoryAccess history
    required property Desktop desktop

    readonly property var steps: ["Click Open System Settings. It opens Privacy & Security, then Full Disk Access.", "Turn on Parlane. If it isn't in the list, click the plus button and choose Parlane from Applications. macOS asks for your password or Touch ID.", "When macOS asks, choose Quit & Reopen. Parlane starts again and finds your number."]

    implicitWidth: 720
    onCancelled: sheet.notNow()
    onAccepted: sheet.openSettings()

    function notNow() {
        sheet.firstStart.skippedFDAHelp = true;
        sheet.firstStart.showingFDAHelp = false;
    }
    function checkAgain() {
        sheet.history.refreshHistory();
    }
    function openSettings() {
        sheet.desktop.openFullDiskAccessSettings();
    }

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
                    id: step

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
                            text: step.index + 1
                            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.callout.pixelSize, weight: Font.DemiBold })
                            color: "white"
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "step" + (step.index + 1)
                        text: step.modelData
                        font: Theme.body
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 2
                    }
                }
            }
        }

        // Loaded by its address, not named: a name would bring the drawing's shapes module into the main
        // window's first frame, though this sheet is made only when it shows.
        Loader {
            id: animation
            Layout.preferredWidth: 320
            Layout.preferredHeight: 200
            Layout.alignment: Qt.AlignTop
            Component.onCompleted: animation.setSource(Qt.resolvedUrl("FullDiskAccessAnimation.qml"), {
                objectName: "animation"
            })
        }
        Binding {
            target: animation.item
            property: "desktop"
            value: sheet.desktop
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
