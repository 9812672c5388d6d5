import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// The filter bar's search field: a symbol, a borderless field bound to the controller's search text, and a
// clear button while there is text.
Rectangle {
    id: root

    required property RecipientsController recipients
    property alias field: input

    implicitWidth: 260
    implicitHeight: row.implicitHeight + 8
    radius: 6
    color: Theme.quaternaryFill
    border.width: input.activeFocus ? 2 : 0
    border.color: Theme.focusRing

    RowLayout {
        id: row
        anchors { fill: parent; leftMargin: 8; rightMargin: 8; topMargin: 4; bottomMargin: 4 }
        spacing: 6

        Icon { name: "magnifyingglass"; size: 15; color: Theme.secondary }
        TextField {
            id: input
            text: root.recipients.searchText
            placeholderText: "Search people"
            placeholderTextColor: Theme.tertiary
            font: Theme.callout
            color: Theme.label
            background: null
            padding: 0
            selectByMouse: true
            Accessible.name: "Search people"
            onTextEdited: root.recipients.searchText = text
            // Escape clears the search, as the clear button does; an empty field lets the key go on.
            Keys.onEscapePressed: (event) => {
                event.accepted = root.recipients.searchText !== ""
                root.recipients.searchText = ""
            }
            Layout.fillWidth: true
        }
        AbstractButton {
            id: clear
            objectName: "clearSearch"
            visible: root.recipients.searchText !== ""
            implicitWidth: 16
            implicitHeight: 16
            focusPolicy: Qt.NoFocus
            Accessible.role: Accessible.Button
            Accessible.name: "Clear search"
            contentItem: Icon { name: "xmark.circle.fill"; size: 15; color: Theme.secondary }
            background: null
            onClicked: root.recipients.searchText = ""
        }
    }
}
