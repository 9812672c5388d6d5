import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Parlane

// The middle of the window: the banners, the chosen list's heading with the status line (this platform's
// windows have no subtitle, so it stands here), the filter bar, and the people, or a placeholder.
Rectangle {
    id: root

    required property Settings settings
    required property RecipientsController recipients
    required property Composer composer
    required property HistoryAccess history
    required property FirstStartFlow firstStart
    required property Runner runner
    required property Desktop desktop
    // The chosen list's name, for the heading.
    property string listName
    readonly property bool showsList: settings.config.hasSelectedListId && recipients.contactsAllowed
    readonly property string statusLine: ScreenTexts.statusLine(settings.config.hasSelectedListId,
                                                                 recipients.selectionCount, people.totalCount,
                                                                 recipients.needsAttention)
    property alias filterBar: filter
    property alias recipientsPane: people

    color: Theme.contentBackground
    implicitWidth: 380

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        BannersView {
            id: banners
            settings: root.settings
            recipients: root.recipients
            history: root.history
            firstStart: root.firstStart
            desktop: root.desktop
            // A nested layout keeps its last height when all its children hide; hiding it as a whole
            // gives the space back once a banner's cause is fixed.
            visible: banners.showsAccessStrip || banners.showsSenderStrip || banners.showsListsStrip
            Layout.fillWidth: true
            Layout.fillHeight: false
        }

        Rectangle {
            id: heading
            visible: root.showsList
            color: Theme.windowBackground
            implicitHeight: 40
            Layout.fillWidth: true

            RowLayout {
                anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
                spacing: 10
                Label {
                    textFormat: Text.PlainText
                    text: root.listName
                    font: Theme.title3Semibold
                    color: Theme.label
                    elide: Text.ElideRight
                    Layout.maximumWidth: Math.max(0, heading.width - status.implicitWidth - 42)
                    Accessible.role: Accessible.Heading
                }
                Label {
                    id: status
                    textFormat: Text.PlainText
                    objectName: "statusLine"
                    text: root.statusLine
                    font: Theme.callout
                    color: Theme.secondary
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: Theme.separator
            }
        }

        FilterBar {
            id: filter
            visible: root.showsList
            recipients: root.recipients
            runner: root.runner
            Layout.fillWidth: true
        }
        Rectangle {
            visible: filter.visible
            color: Theme.separator
            implicitHeight: 1
            Layout.fillWidth: true
        }

        EmptyState {
            objectName: "noContactsState"
            visible: !root.recipients.contactsAllowed
            icon: "person.crop.circle.badge.exclamationmark"
            title: "Parlane can't read your Contacts"
            message: "Allow Contacts in System Settings, then reopen the app."
            button: "Open System Settings"
            onTriggered: root.desktop.openContactsSettings()
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        EmptyState {
            objectName: "chooseListState"
            visible: root.recipients.contactsAllowed && !root.settings.config.hasSelectedListId
            icon: "sidebar.left"
            title: "Choose a list"
            message: "Pick a Contacts group, or All Contacts to choose anyone with a phone number."
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        RecipientsPane {
            id: people
            visible: root.showsList
            recipients: root.recipients
            composer: root.composer
            runner: root.runner
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
