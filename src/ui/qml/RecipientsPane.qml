import QtQuick
import QtQuick.Controls
import Parlane

// The people of the chosen list: the ones who can be texted, then a section of those who can't, or the
// placeholder that says why there is nobody to show.
Item {
    id: root

    required property RecipientsController recipients
    required property Composer composer
    required property Runner runner
    readonly property int totalCount: people.peopleCount
    property alias list: listView
    property alias rows: people

    RecipientListModel {
        id: people
        controller: root.recipients
    }

    EmptyState {
        anchors.fill: parent
        objectName: "nobodyInListState"
        visible: root.totalCount === 0
        icon: "person.crop.circle.badge.questionmark"
        title: "Nobody in this list"
        message: "Add people to this group in Contacts, then choose Reload."
    }
    EmptyState {
        anchors.fill: parent
        objectName: "nobodySelectedState"
        visible: root.totalCount > 0 && people.count === 0 && root.recipients.selectedOnly && root.recipients.searchText === ""
        icon: "checkmark.circle"
        title: "Nobody selected yet"
        message: "Switch to All and check the people you want to text."
    }
    EmptyState {
        anchors.fill: parent
        objectName: "noMatchesState"
        visible: root.totalCount > 0 && people.count === 0 && !(root.recipients.selectedOnly && root.recipients.searchText === "")
                 && !(root.recipients.repliesOnly && root.recipients.searchText === "")
        icon: "magnifyingglass"
        title: "No matches"
        message: "Nobody in this list matches your search."
    }

    EmptyState {
        anchors.fill: parent
        objectName: "noRepliesState"
        visible: root.totalCount > 0 && people.count === 0 && root.recipients.repliesOnly && root.recipients.searchText === ""
        icon: "arrowshape.turn.up.left.fill"
        title: "Nobody has replied yet."
        message: "The people of this run who answer its texts show here, with their newest reply."
    }

    ListView {
        id: listView
        anchors.fill: parent
        visible: people.count > 0
        clip: true
        model: people
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        topMargin: 6
        bottomMargin: 10
        leftMargin: 10
        rightMargin: 10
        // One Tab stop for the whole list: the arrows move between people, Space checks or unchecks the
        // current one, Return opens their note.
        activeFocusOnTab: true
        keyNavigationEnabled: true
        currentIndex: -1
        highlightFollowsCurrentItem: false
        Accessible.role: Accessible.List
        Accessible.name: "People"
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
        Keys.onSpacePressed: (event) => { if (currentItem) currentItem.toggle(); event.accepted = true }
        Keys.onReturnPressed: (event) => { if (currentItem) currentItem.openNote(); event.accepted = true }
        ScrollBar.vertical: ListScrollBar { }

        section.property: "section"
        section.criteria: ViewSection.FullString
        // Qt 6.4's qmllint does not see this file's ids from inside a delegate, though QML does.
        section.delegate: Item {
            required property string section
            width: ListView.view.width - 20
            height: section === "cantText" ? header.implicitHeight + 18 : 0
            visible: section === "cantText"
            Label {
                id: header
                textFormat: Text.PlainText
                objectName: "cantTextHeader"
                anchors { left: parent.left; bottom: parent.bottom; leftMargin: 6; bottomMargin: 5 }
                text: ScreenTexts.cantTextHeader(people.cantTextCount) // qmllint disable unqualified
                font: Theme.sectionHeader
                color: Theme.secondary
                Accessible.role: Accessible.Heading
            }
        }

        delegate: RecipientRow {
            width: ListView.view.width - 20
            // qmllint disable unqualified
            recipients: root.recipients
            composer: root.composer
            runner: root.runner
            // qmllint enable unqualified
        }
    }
}
