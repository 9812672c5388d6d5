import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Parlane

// The settings window's one screen: the sending number, the phone region, the pacing, a test send and
// the folders the address book is read from. Every control writes straight into the settings record or
// calls the feature objects; nothing is kept here. The sections that change a run are disabled while one is
// active.
Item {
    id: view

    required property Settings settings
    required property RecipientsController recipients
    required property HistoryAccess history
    required property TestSend testSend
    required property Runner runner
    // Offered where the system can reach the user's phone; none where only Messages can send.
    property ChannelChoice channelChoice: null

    readonly property bool runActive: view.runner.isActive
    property alias folderDialog: folderDialog

    implicitWidth: 500
    implicitHeight: form.implicitHeight + 2 * 20

    // A drop-down left open goes with the window: it is closed when Settings opens again.
    function closePopups() {
        sender.popup.close()
        region.popup.close()
        channel.popup.close()
    }

    // The shortest and the longest wait hold each other in order: a bound typed past the other one takes
    // the other one along ("9 to 5" becomes "9 to 9").
    function setWait(name, value) {
        const c = view.settings.config;
        c[name] = value;
        if (name === "delayMin" && c.delayMax < value)
            c.delayMax = value;
        if (name === "delayMax" && c.delayMin > value)
            c.delayMin = value;
        view.settings.config = c;
    }

    // Writes one field of the settings record through its one save path.
    function setField(name, value) {
        const c = view.settings.config;
        c[name] = value;
        view.settings.config = c;
    }

    // --- Building blocks of the grouped form -----------------------------------------------------------

    // A section: header, rounded group of rows, footer.
    component FormSection: ColumnLayout {
        id: section
        property string header
        property string footer
        default property alias rows: group.data

        spacing: 6
        Layout.fillWidth: true

        Label {
            textFormat: Text.PlainText
            text: section.header
            font: Theme.headline
            color: Theme.label
            opacity: section.enabled ? 1 : 0.5
            Layout.leftMargin: 10
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: group.implicitHeight + 2 * 4
            radius: 8
            color: Theme.controlBackground
            border.color: Theme.separator
            border.width: 1

            ColumnLayout {
                id: group
                x: 12
                y: 4
                width: parent.width - 2 * 12
                spacing: 0
            }
        }
        Label {
            textFormat: Text.PlainText
            text: section.footer
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            opacity: section.enabled ? 1 : 0.5
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
        }
    }

    // A folder of the address book: its path, as plain text, and one button.
    component FolderRow: ColumnLayout {
        id: folderRow
        property string path
        property string action
        property bool separated: true
        property bool offered: false // found on this computer, not added yet
        signal triggered

        spacing: 0
        Layout.fillWidth: true

        Rectangle {
            visible: folderRow.separated
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 36
            spacing: 12
            Label {
                objectName: "folderPath"
                text: folderRow.path
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: Theme.body
                color: folderRow.offered ? Theme.secondary : Theme.label
                opacity: folderRow.enabled ? 1 : 0.5
                Layout.fillWidth: true
            }
            PushButton {
                objectName: "folderButton"
                text: folderRow.action
                Accessible.name: folderRow.action + " " + folderRow.path
                onClicked: folderRow.triggered()
            }
        }
    }

    // A labelled row: the label at the left, the content at the right.
    component FormRow: ColumnLayout {
        id: formRow
        property string label
        property bool separated: true
        default property alias content: holder.data

        spacing: 0
        Layout.fillWidth: true

        Rectangle {
            visible: formRow.separated
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 36
            spacing: 12
            Label {
                textFormat: Text.PlainText
                visible: formRow.label !== ""
                text: formRow.label
                font: Theme.body
                color: Theme.label
                opacity: formRow.enabled ? 1 : 0.5
            }
            Item {
                Layout.fillWidth: true
            }
            RowLayout {
                id: holder
                spacing: 6
                Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            }
        }
    }

    // One half of a stepper: an arrow up or down.
    component StepperArrow: AbstractButton {
        id: arrow
        property bool up: true

        focusPolicy: Qt.NoFocus
        Accessible.name: up ? "Increment" : "Decrement"
        contentItem: Label {
            textFormat: Text.PlainText
            text: arrow.up ? "\u25B4" : "\u25BE"
            font.pixelSize: 10
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: arrow.enabled ? Theme.label : Theme.tertiary
        }
        background: Rectangle {
            radius: 4
            color: arrow.down ? Qt.rgba(0, 0, 0, 0.12) : "transparent"
        }
    }

    // The small up/down arrows of a stepper. Its halves are named after the control: <name>Up, <name>Down.
    component StepperArrows: Rectangle {
        id: arrows
        property bool canStepUp: true
        property bool canStepDown: true
        signal stepUp
        signal stepDown

        implicitWidth: 15
        implicitHeight: 22
        radius: 5
        // Alone in its row it is a Tab stop of its own, which the arrow keys step as the mouse does on its
        // halves; inside another control (the clock picker) that control takes the keys.
        property bool standalone: false
        activeFocusOnTab: standalone
        Accessible.role: Accessible.SpinBox
        Accessible.ignored: !standalone
        Keys.onUpPressed: if (arrows.canStepUp) arrows.stepUp()
        Keys.onDownPressed: if (arrows.canStepDown) arrows.stepDown()
        FocusRing { shown: arrows.activeFocus; radius: 6; inset: -3 }
        color: Theme.controlBackground
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.2)

        Column {
            anchors.fill: parent
            StepperArrow {
                objectName: arrows.objectName + "Up"
                width: arrows.width
                height: arrows.height / 2
                enabled: arrows.canStepUp
                onClicked: arrows.stepUp()
            }
            StepperArrow {
                objectName: arrows.objectName + "Down"
                up: false
                width: arrows.width
                height: arrows.height / 2
                enabled: arrows.canStepDown
                onClicked: arrows.stepDown()
            }
        }
        Rectangle {
            x: 3
            y: parent.height / 2
            width: parent.width - 6
            height: 1
            color: Theme.separator
        }
    }

    // A number field for one wait bound, in the user's number format; `edited` hands over a number typed.
    component WaitField: SheetTextField {
        id: field
        property real value
        signal edited(real value)

        implicitWidth: 44
        horizontalAlignment: TextInput.AlignRight
        text: SheetTexts.formatDecimal(value)
        onEditingFinished: {
            const v = SheetTexts.parseDecimal(field.text);
            if (!isNaN(v))
                field.edited(v);
            // Shows the stored value again: the one just written, or the old one after a typo.
            field.text = Qt.binding(() => SheetTexts.formatDecimal(field.value));
        }
    }

    // One segment of a clock-time picker (hour, minute, AM/PM), highlighted while it is the one typed into.
    component ClockSegment: Rectangle {
        id: segmentBox
        property string text
        property bool chosen: false
        signal clicked

        width: part.implicitWidth + 2
        height: part.implicitHeight
        radius: 3
        color: chosen ? Theme.accent : "transparent"
        Label {
            id: part
            textFormat: Text.PlainText
            anchors.centerIn: parent
            font: Theme.body
            color: segmentBox.chosen ? Theme.accentText : segmentBox.enabled ? Theme.label : Theme.tertiary
            text: segmentBox.text
        }
        MouseArea {
            anchors.fill: parent
            onClicked: segmentBox.clicked()
        }
    }

    // A clock-time picker showing hour and minute of a clock-time field of the settings record, written with
    // setTimeFor.
    component ClockPicker: Rectangle {
        id: picker
        property Settings settings
        property string field
        readonly property date value: picker.settings.timeToday(picker.settings.config[picker.field])
        readonly property bool twelveHour: /a/i.test(Qt.locale().timeFormat(Locale.ShortFormat).replace(/'[^']*'/g, ""))
        property int segment: 0 // 0 hour, 1 minute, 2 AM/PM
        // The first digit typed into the current segment, waiting for a second one; -1 when none.
        property int firstDigit: -1

        function store(hours, minutes) {
            const d = new Date(picker.value.getTime());
            d.setHours(((hours % 24) + 24) % 24, ((minutes % 60) + 60) % 60, 0, 0);
            picker.settings.setTimeFor(d, picker.field);
        }
        function step(by) {
            const h = value.getHours();
            const m = value.getMinutes();
            if (segment === 0)
                store(h + by, m);
            else if (segment === 1)
                store(h, m + by);
            else
                store(h + 12, m);
        }
        function pad(n) {
            return n < 10 ? "0" + n : "" + n;
        }
        function choose(index) {
            picker.segment = index;
            picker.forceActiveFocus();
        }

        implicitWidth: row.implicitWidth + stepper.width + 10
        implicitHeight: 24
        radius: 5
        color: enabled ? Theme.textBackground : Qt.rgba(0, 0, 0, 0.03)
        border.color: activeFocus ? Theme.accent : Qt.rgba(0, 0, 0, 0.2)
        border.width: activeFocus ? 2 : 1
        activeFocusOnTab: true

        function type(digit) {
            const h = value.getHours();
            const m = value.getMinutes();
            const both = firstDigit >= 0 ? firstDigit * 10 + digit : digit;
            if (segment === 0) {
                let hour = both;
                if (twelveHour) {
                    if (hour < 1 || hour > 12)
                        hour = digit;
                    hour = (hour % 12) + (h >= 12 ? 12 : 0);
                } else if (hour > 23) {
                    hour = digit;
                }
                store(hour, m);
            } else if (segment === 1) {
                store(h, both > 59 ? digit : both);
            }
            // Two digits fill a segment and move on to the next.
            if (firstDigit >= 0) {
                firstDigit = -1;
                segment = Math.min(twelveHour ? 2 : 1, segment + 1);
            } else {
                firstDigit = digit;
            }
        }

        onSegmentChanged: firstDigit = -1
        onActiveFocusChanged: firstDigit = -1

        Keys.onUpPressed: step(1)
        Keys.onDownPressed: step(-1)
        Keys.onLeftPressed: segment = Math.max(0, segment - 1)
        Keys.onRightPressed: segment = Math.min(twelveHour ? 2 : 1, segment + 1)
        Keys.onPressed: event => {
            const ch = event.text;
            if (ch.length === 1 && ch >= "0" && ch <= "9" && segment < 2) {
                type(Number(ch));
                event.accepted = true;
            } else if (segment === 2 && (ch === "a" || ch === "A" || ch === "p" || ch === "P")) {
                const pm = ch === "p" || ch === "P";
                if (pm !== (value.getHours() >= 12))
                    step(1);
                event.accepted = true;
            }
        }

        Row {
            id: row
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            ClockSegment {
                objectName: "hour"
                text: {
                    const h = picker.value.getHours();
                    return picker.twelveHour ? "" + (h % 12 === 0 ? 12 : h % 12) : picker.pad(h);
                }
                chosen: picker.activeFocus && picker.segment === 0
                onClicked: picker.choose(0)
            }
            Label {
                textFormat: Text.PlainText
                text: ":"
                font: Theme.body
                color: picker.enabled ? Theme.label : Theme.tertiary
            }
            ClockSegment {
                objectName: "minute"
                text: picker.pad(picker.value.getMinutes())
                chosen: picker.activeFocus && picker.segment === 1
                onClicked: picker.choose(1)
            }
            Label {
                textFormat: Text.PlainText
                visible: picker.twelveHour
                text: " "
                font: Theme.body
            }
            ClockSegment {
                objectName: "dayHalf"
                visible: picker.twelveHour
                text: picker.value.getHours() < 12 ? Qt.locale().amText : Qt.locale().pmText
                chosen: picker.activeFocus && picker.segment === 2
                onClicked: picker.choose(2)
            }
        }

        StepperArrows {
            id: stepper
            anchors.right: parent.right
            anchors.rightMargin: 2
            anchors.verticalCenter: parent.verticalCenter
            implicitHeight: parent.height - 4
            implicitWidth: 13
            border.width: 0
            onStepUp: {
                picker.forceActiveFocus();
                picker.step(1);
            }
            onStepDown: {
                picker.forceActiveFocus();
                picker.step(-1);
            }
        }
    }

    // --- The form -------------------------------------------------------------------------------------

    ColumnLayout {
        id: form
        x: 20
        y: 20
        width: view.width - 2 * 20
        spacing: 18

        FormSection {
            objectName: "channelSection"
            visible: view.channelChoice !== null && view.channelChoice.offered
            header: "Send with"
            footer: "Messages sends from your Mac. Your Android phone sends by KDE Connect once it is paired there and allows SMS. A text the phone has not reported as sent stays \"handed to the phone\", and counts as sent."
            enabled: !view.runActive

            FormRow {
                label: "Texts go"
                separated: false
                ComboBox {
                    id: channel
                    objectName: "sendWith"
                    readonly property var entries: view.channelChoice ? view.channelChoice.entries : []
                    Layout.preferredWidth: 300
                    model: entries
                    textRole: "text"
                    valueRole: "deviceId"
                    currentIndex: view.channelChoice ? view.channelChoice.chosenIndex : -1
                    font: Theme.body
                    Accessible.name: "Send with"
                    contentItem: Label {
                        textFormat: Text.PlainText
                        leftPadding: 8
                        rightPadding: channel.indicator.width + 4
                        text: channel.displayText
                        font: channel.font
                        color: channel.enabled ? Theme.label : Theme.disabledText
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    delegate: ItemDelegate {
                        id: channelEntry
                        required property var modelData
                        width: ListView.view ? ListView.view.width : implicitWidth
                        text: modelData.text
                        highlighted: channelEntry.ListView.isCurrentItem
                        Accessible.name: modelData.text
                        contentItem: Label {
                            textFormat: Text.PlainText
                            text: channelEntry.text
                            font: Theme.body
                            color: channelEntry.highlighted ? Theme.accentText : Theme.label
                            elide: Text.ElideRight
                        }
                    }
                    popup.onAboutToShow: view.channelChoice.refresh()
                    onActivated: index => {
                        view.channelChoice.choose(entries[index].deviceId);
                        currentIndex = Qt.binding(() => view.channelChoice ? view.channelChoice.chosenIndex : -1);
                    }
                }
            }
            Label {
                textFormat: Text.PlainText
                objectName: "channelProblem"
                visible: view.channelChoice !== null && view.channelChoice.problem.length > 0
                text: view.channelChoice ? view.channelChoice.problem : ""
                font: Theme.callout
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.bottomMargin: 8
            }
        }

        FormSection {
            objectName: "sendingSection"
            // A phone sends from its own SIM: Messages' lines are not what texts leave from then.
            visible: view.channelChoice === null || !view.channelChoice.phoneChosen
            header: "Sending number"
            footer: "Your iPhone picks the line for SMS. Parlane checks every send against this number and pauses if one goes out on the other line."
            enabled: !view.runActive

            FormRow {
                label: "Send from"
                separated: false
                ComboBox {
                    id: sender
                    objectName: "sendFrom"
                    readonly property var entries: SheetTexts.senderEntries(view.history.numbers, view.settings.config.senderNumber)
                    Layout.preferredWidth: 260
                    model: entries
                    textRole: "text"
                    valueRole: "value"
                    currentIndex: SheetTexts.senderEntryIndex(view.history.numbers, view.settings.config.senderNumber)
                    font: Theme.body
                    Accessible.name: "Send from"
                    // The shown entry and the list's entries as written (a number typed by hand into the settings
                    // file is among them); the screen reader reads the box itself.
                    contentItem: Label {
                        textFormat: Text.PlainText
                        leftPadding: 8
                        rightPadding: sender.indicator.width + 4
                        text: sender.displayText
                        font: sender.font
                        color: sender.enabled ? Theme.label : Theme.disabledText
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    delegate: ItemDelegate {
                        id: senderEntry
                        required property var modelData
                        width: ListView.view ? ListView.view.width : implicitWidth
                        text: modelData.text
                        highlighted: senderEntry.ListView.isCurrentItem
                        Accessible.name: modelData.text
                        contentItem: Label {
                            textFormat: Text.PlainText
                            text: senderEntry.text
                            font: Theme.body
                            color: senderEntry.highlighted ? Theme.accentText : Theme.label
                            elide: Text.ElideRight
                        }
                    }
                    onActivated: index => {
                        if (entries[index].value !== "")
                            view.recipients.chooseSenderNumber(entries[index].value);
                        currentIndex = Qt.binding(() => SheetTexts.senderEntryIndex(view.history.numbers, view.settings.config.senderNumber));
                    }
                }
            }
            Label {
                textFormat: Text.PlainText
                objectName: "noNumberNotice"
                visible: view.history.numbers.length === 0
                text: "Parlane found no number on this Mac. In Messages, choose Settings, then iMessage, and tick your phone number."
                font: Theme.callout
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.bottomMargin: 8
            }
        }

        FormSection {
            objectName: "phoneNumbersSection"
            header: "Phone numbers"
            footer: "Numbers written without a country code are read as numbers of this region, and its numbers are shown the way they are dialled there. Automatic follows the country of your sending number."
            enabled: !view.runActive

            FormRow {
                label: "Region"
                separated: false
                ComboBox {
                    id: region
                    objectName: "phoneRegion"
                    readonly property var entries: PhoneRegions.entries(view.settings.config.senderNumber)
                    Layout.preferredWidth: 260
                    model: entries
                    textRole: "text"
                    valueRole: "value"
                    currentIndex: PhoneRegions.entryIndex(view.settings.config.phoneRegion)
                    font: Theme.body
                    Accessible.name: "Region"
                    // The shown entry and the list's entries as written (a number typed by hand into the settings
                    // file is among them); the screen reader reads the box itself.
                    contentItem: Label {
                        textFormat: Text.PlainText
                        leftPadding: 8
                        rightPadding: region.indicator.width + 4
                        text: region.displayText
                        font: region.font
                        color: region.enabled ? Theme.label : Theme.disabledText
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    delegate: ItemDelegate {
                        id: regionEntry
                        required property var modelData
                        width: ListView.view ? ListView.view.width : implicitWidth
                        text: modelData.text
                        highlighted: regionEntry.ListView.isCurrentItem
                        Accessible.name: modelData.text
                        contentItem: Label {
                            textFormat: Text.PlainText
                            text: regionEntry.text
                            font: Theme.body
                            color: regionEntry.highlighted ? Theme.accentText : Theme.label
                            elide: Text.ElideRight
                        }
                    }
                    onActivated: index => {
                        view.recipients.choosePhoneRegion(entries[index].value);
                        currentIndex = Qt.binding(() => PhoneRegions.entryIndex(view.settings.config.phoneRegion));
                    }
                }
            }
        }

        FormSection {
            objectName: "pacingSection"
            header: "Pacing"
            footer: "Texts go out one at a time, like you'd send them yourself, and only during the hours you set. A run stops on its own if something looks wrong."
            enabled: !view.runActive

            FormRow {
                label: "Wait between texts"
                separated: false
                WaitField {
                    objectName: "delayMin"
                    value: view.settings.config.delayMin
                    onEdited: value => view.setWait("delayMin", value)
                    Accessible.name: "Shortest wait"
                }
                Label {
                    textFormat: Text.PlainText
                    text: "to"
                    font: Theme.body
                }
                WaitField {
                    objectName: "delayMax"
                    value: view.settings.config.delayMax
                    onEdited: value => view.setWait("delayMax", value)
                    Accessible.name: "Longest wait"
                }
                Label {
                    textFormat: Text.PlainText
                    text: "seconds"
                    font: Theme.body
                }
            }
            FormRow {
                label: "Send between"
                ClockPicker {
                    objectName: "sendingStart"
                    settings: view.settings
                    field: "sendingStart"
                    Accessible.name: "From"
                }
                Label {
                    textFormat: Text.PlainText
                    text: "and"
                    font: Theme.body
                }
                ClockPicker {
                    objectName: "sendingEnd"
                    settings: view.settings
                    field: "sendingEnd"
                    Accessible.name: "Until"
                }
            }
            FormRow {
                id: failuresRow
                // Qt 6.4's qmllint knows no 64-bit integer type (the record's count), though QML reads it as a number.
                readonly property int failures: view.settings.config.maxFailures // qmllint disable type
                label: SheetTexts.failuresTitle(failures)
                objectName: "failuresRow"

                StepperArrows {
                    objectName: "failures"
                    standalone: true
                    canStepUp: failuresRow.failures < 10
                    canStepDown: failuresRow.failures > 1
                    Accessible.name: failuresRow.label
                    // A hand-edited value outside 1…10 comes back into the range with the first step.
                    onStepUp: view.setField("maxFailures", Math.min(10, Math.max(1, failuresRow.failures + 1)))
                    onStepDown: view.setField("maxFailures", Math.max(1, Math.min(10, failuresRow.failures - 1)))
                }
            }
        }

        FormSection {
            objectName: "testSection"
            header: "Test message"
            footer: "Sends the text “Test from Parlane.” to this number and reports which line it went out on."

            FormRow {
                label: "Number"
                separated: false
                SheetTextField {
                    objectName: "testPhone"
                    Layout.preferredWidth: 230
                    placeholderText: "Your other number, or a friend's"
                    text: view.testSend.testPhone
                    onTextEdited: view.testSend.testPhone = text
                    Accessible.name: "Number"
                }
                PushButton {
                    objectName: "sendTest"
                    text: "Send Test"
                    enabled: !view.testSend.testing && view.testSend.testPhone.length > 0 && !view.runActive
                    onClicked: view.testSend.testSend()
                }
            }
            Label {
                textFormat: Text.PlainText
                objectName: "testResult"
                visible: view.testSend.testResult.length > 0
                text: view.testSend.testResult
                font: Theme.callout
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.bottomMargin: 8
            }
        }

        FormSection {
            id: folders
            objectName: "addressBookSection"
            readonly property var added: view.settings.config.addressBookFolders
            readonly property var suggested: SheetTexts.offeredFolders(folders.added)

            header: "Address book folders"
            footer: "Besides its own contacts folder, Parlane reads the vCard files in these folders. Each folder inside one, such as a collection that vdirsyncer, khard or KDE Connect keeps, is also a list."
            enabled: !view.runActive

            // Qt 6.4's qmllint does not see this file's ids from inside a delegate, though QML does.
            Repeater {
                model: folders.added
                FolderRow {
                    required property string modelData
                    required property int index
                    objectName: "addedFolder"
                    path: modelData
                    action: "Remove"
                    separated: index > 0
                    onTriggered: view.recipients.removeAddressBookFolder(modelData) // qmllint disable unqualified
                }
            }
            Repeater {
                model: folders.suggested
                FolderRow {
                    required property string modelData
                    required property int index
                    objectName: "suggestedFolder"
                    path: modelData
                    action: "Add"
                    offered: true
                    // qmllint disable unqualified
                    separated: index > 0 || folders.added.length > 0
                    onTriggered: view.recipients.addAddressBookFolder(modelData)
                    // qmllint enable unqualified
                }
            }
            FormRow {
                separated: folders.added.length + folders.suggested.length > 0
                PushButton {
                    objectName: "addFolder"
                    text: "Add Folder\u2026"
                    onClicked: folderDialog.open()
                }
            }
        }
    }

    FolderDialog {
        id: folderDialog
        title: "Choose a folder of vCard files"
        onAccepted: view.recipients.addAddressBookFolder(String(folderDialog.selectedFolder))
    }
}
