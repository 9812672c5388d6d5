import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// "Columns of Members.csv": every column of a spreadsheet with three of its values, and which of them hold
// the number, the first name, the name and what tells people apart. Shown while choice.open; it closes
// itself through the choice.
Sheet {
    id: sheet

    required property ColumnsChoice choice

    implicitWidth: 520
    spacing: 16
    onCancelled: sheet.choice.close()
    onAccepted: sheet.done()

    function done() {
        sheet.choice.choose(phone.currentIndex, firstName.currentIndex, name.currentIndex, identity.currentIndex)
    }

    Label {
        objectName: "columnsTitle"
        text: sheet.choice.title
        textFormat: Text.PlainText
        font: Theme.title2Semibold
        Layout.fillWidth: true
        elide: Text.ElideMiddle
    }

    // Every column, with the values it holds.
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(columnList.contentHeight + 12, 220)
        radius: 8
        color: Theme.textBackground
        border.color: Theme.separator
        ListView {
            id: columnList
            objectName: "columnList"
            anchors.fill: parent
            anchors.margins: 6
            clip: true
            model: sheet.choice.columns
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ListScrollBar { }
            delegate: RowLayout {
                id: columnRow
                required property int index
                required property string modelData
                width: ListView.view.width
                spacing: 12
                Label {
                    textFormat: Text.PlainText
                    text: columnRow.modelData
                    font: Theme.body
                    color: Theme.label
                    elide: Text.ElideRight
                    Layout.preferredWidth: 150
                }
                Label {
                    textFormat: Text.PlainText
                    text: sheet.choice.samples[columnRow.index] // qmllint disable unqualified
                    font: Theme.callout
                    color: Theme.secondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
    }

    GridLayout {
        columns: 2
        columnSpacing: 12
        rowSpacing: 8
        Layout.fillWidth: true

        Label { textFormat: Text.PlainText; text: "Phone number"; font: Theme.body }
        ComboBox {
            id: phone
            objectName: "phoneColumn"
            model: sheet.choice.columns
            currentIndex: sheet.choice.phoneColumn
            Layout.fillWidth: true
            Accessible.name: "Phone number"
        }
        Label { textFormat: Text.PlainText; text: "First name"; font: Theme.body }
        ComboBox {
            id: firstName
            objectName: "firstNameColumn"
            model: sheet.choice.columnsOrNone
            currentIndex: sheet.choice.firstNamePick
            Layout.fillWidth: true
            Accessible.name: "First name"
        }
        Label { textFormat: Text.PlainText; text: "Name"; font: Theme.body }
        ComboBox {
            id: name
            objectName: "nameColumn"
            model: sheet.choice.columnsOrNone
            currentIndex: sheet.choice.namePick
            Layout.fillWidth: true
            Accessible.name: "Name"
        }
        Label { textFormat: Text.PlainText; text: "Tells people apart"; font: Theme.body }
        ComboBox {
            id: identity
            objectName: "identityColumn"
            model: sheet.choice.columnsOrNone
            currentIndex: sheet.choice.identityPick
            Layout.fillWidth: true
            Accessible.name: "Tells people apart"
        }
    }

    Label {
        textFormat: Text.PlainText
        text: "Without a column that tells people apart, each person is known by their phone number. Every column can be used in the message, as {Column name}."
        font: Theme.caption
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Item { Layout.fillWidth: true }
        PushButton {
            objectName: "cancelColumns"
            text: "Cancel"
            onClicked: sheet.choice.close()
        }
        PushButton {
            objectName: "chooseColumns"
            text: "Done"
            role: "prominent"
            onClicked: sheet.done()
        }
    }
}
