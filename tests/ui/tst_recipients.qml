import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest
import "Run.js" as Run

// The people of the book club: each kind of row, the Can't-text section, checks and notes.
TestCase {
    id: testCase
    name: "RecipientsPane"
    width: 720
    height: 740
    visible: true
    when: windowShown

    Component {
        id: pane
        Rectangle {
            property alias pane: inner
            width: testCase.width
            height: testCase.height
            color: Theme.contentBackground
            RecipientsPane {
                id: inner
                anchors.fill: parent
                recipients: Fixture.model.recipients
                composer: Fixture.model.composer
                runner: Fixture.runner
            }
        }
    }

    function show(options) {
        Fixture.setUp(options || {});
        const panel = createTemporaryObject(pane, testCase);
        verify(panel);
        waitForRendering(panel);
        return panel;
    }

    function shot(panel, name) {
        waitForRendering(panel);
        grabImage(panel).save(Fixture.shotPath(name));
    }

    function rowOf(panel, id) {
        const list = panel.pane.list;
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i);
            if (item && item.recipientId === id)
                return item;
        }
        fail("no row for " + id);
    }

    function part(row, name) {
        const item = findChild(row, name);
        verify(item, name);
        return item;
    }

    function test_row_data() {
        const tick = "check_circle", mark = "error", info = "info_outline", warning = "warning";
        return [
            { tag: "thread on the sending number", id: "c-ana", name: "Ana Souza", company: "", sent: false,
              issue: "", label: "", thread: "iMessage (555) 987-6543", threadIcon: tick, noThread: false },
            { tag: "thread on another line", id: "c-ben", name: "Ben Carter", company: "Carter & Co", sent: false,
              issue: "Your thread with them is on (555) 010-4477. Text them once by hand from (555) 987-6543 first.",
              issueIcon: warning, label: "iPhone", thread: "iMessage (555) 010-4477", threadIcon: mark, noThread: false },
            { tag: "no thread yet", id: "c-chloe", name: "Chloe Martin", company: "", sent: false,
              issue: "New thread. Your iPhone uses their preferred line, or your default line.", issueIcon: info,
              label: "home", thread: "", noThread: true },
            { tag: "already sent, e-mail line", id: "c-eva", name: "Eva Lindqvist", company: "Lindqvist Design",
              sent: true, issue: "", label: "", thread: "iMessage me@icloud.com", threadIcon: tick, noThread: false },
            { tag: "custom label", id: "c-farah", name: "Farah Haddad", company: "", sent: false, issue: "",
              label: "Gym", thread: "iMessage (555) 987-6543", threadIcon: tick, noThread: false },
            { tag: "company without a name", id: "c-acme", name: "Acme Bakery", company: "", sent: false,
              issue: "No first name on the contact.", issueIcon: warning, label: "work", thread: "", noThread: false },
        ];
    }

    function test_row(data) {
        const panel = show({ template: "Hi {first_name}!{custom_note}" });
        const row = rowOf(panel, data.id);
        compare(part(row, "nameLabel").text, data.name);
        compare(part(row, "companyLabel").visible, data.company !== "");
        if (data.company !== "")
            compare(part(row, "companyLabel").text, data.company);
        compare(part(row, "sentBadge").visible, data.sent);
        compare(part(row, "issueLine").visible, data.issue !== "");
        if (data.issue !== "") {
            compare(part(row, "issueText").text, data.issue);
            compare(part(row, "issueIcon").text, data.issueIcon);
            // A notice reads in the secondary colour, a problem in the primary one.
            compare("" + part(row, "issueText").color === "" + Theme.secondary, data.issueIcon === "info_outline");
        }
        compare(part(row, "phoneLabel").visible, data.label !== "");
        if (data.label !== "")
            compare(part(row, "phoneLabel").text, data.label);
        compare(part(row, "threadLine").visible, data.thread !== "");
        if (data.thread !== "") {
            compare(part(row, "threadText").text, data.thread);
            compare(part(row, "threadIcon").text, data.threadIcon);
        }
        compare(part(row, "noThread").visible, data.noThread);
        // A note can't reach someone already sent under this run name.
        compare(part(row, "addNote").visible, row.usable && !data.sent);
        // Already sent: the box stays off and can't be checked.
        compare(row.checkBox.enabled, row.usable && !data.sent);
    }

    function test_cant_text_section() {
        const panel = show({ template: "Hi {first_name}!{custom_note}", picks: ["c-ana"] });
        const header = findChild(panel.pane.list, "cantTextHeader");
        verify(header);
        compare(header.text, "Can't text \u00b7 3");
        const list = panel.pane.list;
        const order = [];
        for (let i = 0; i < list.count; ++i)
            order.push(list.itemAtIndex(i).recipientId);
        compare(order, ["c-ana", "c-ben", "c-chloe", "c-eva", "c-farah", "c-acme", "c-dan", "c-gus"]);
        for (const id of ["c-acme", "c-dan", "c-gus"]) {
            const row = rowOf(panel, id);
            verify(!row.checkBox.enabled, id);
            compare(row.opacity, 1, id);
            verify(!part(row, "noteField").visible, id);
            verify(!part(row, "addNote").visible, id);
            verify(!part(row, "noThread").visible, id);
            verify(!part(row, "preview").visible, id);
        }
        // Checked people and people who can't be texted are drawn in full, the others with a lighter
        // name; no row is faded as a whole, so every text keeps its contrast.
        compare(String(part(rowOf(panel, "c-ana"), "nameLabel").color), String(Theme.label));
        compare(String(part(rowOf(panel, "c-chloe"), "nameLabel").color), String(Theme.secondary));
        compare(rowOf(panel, "c-chloe").opacity, 1);
        shot(panel, "recipients-book-club");
    }

    function test_checking_a_person() {
        const panel = show({});
        const row = rowOf(panel, "c-chloe");
        compare(row.checkBox.Accessible.name, "Select Chloe Martin");
        mouseClick(row.checkBox);
        verify(Fixture.model.recipients.isSelected("c-chloe"));
        compare(String(part(row, "nameLabel").color), String(Theme.label));
        mouseClick(row.checkBox);
        verify(!Fixture.model.recipients.isSelected("c-chloe"));
        compare(String(part(row, "nameLabel").color), String(Theme.secondary));
    }

    function test_adding_a_note() {
        const panel = show({ template: "Hi {first_name}!{custom_note}" });
        const chloe = rowOf(panel, "c-chloe");
        verify(!part(chloe, "noteField").visible);
        mouseClick(part(chloe, "addNote"));
        compare(Fixture.model.recipients.editingNoteID, "c-chloe");
        const field = part(chloe, "noteField");
        verify(field.visible);
        mouseClick(field);
        for (const ch of "Cake")
            keyClick(ch);
        compare(Fixture.model.settings.config.notes["c-chloe"], "Cake");
        compare(chloe.text, "Hi Chloe! Cake");
        // The note is Chloe's, not the list's, and the field says so.
        verify(part(chloe, "noteScope").visible);
        compare(part(chloe, "noteScope").text, "Goes with Chloe's texts in every list.");
        // Another person's "Add note" moves the editing mark; a note with text keeps its field.
        mouseClick(part(rowOf(panel, "c-ben"), "addNote"));
        compare(Fixture.model.recipients.editingNoteID, "c-ben");
        verify(part(rowOf(panel, "c-ben"), "noteField").visible);
        verify(part(rowOf(panel, "c-chloe"), "noteField").visible);
        shot(panel, "recipients-notes");
    }

    function test_message_decides_preview_and_add_note_data() {
        return [
            { tag: "plain, one version", template: "Hello there", preview: false, addNote: false },
            { tag: "note only", template: "Hello there{custom_note}", preview: true, addNote: true },
            { tag: "first name", template: "Hi {first_name}", preview: true, addNote: false },
            { tag: "two plain versions", template: "Hello\n---\nHi", preview: true, addNote: false },
        ];
    }

    function test_message_decides_preview_and_add_note(data) {
        const panel = show({ template: data.template });
        const row = rowOf(panel, "c-ana");
        compare(part(row, "preview").visible, data.preview);
        compare(part(row, "addNote").visible, data.addNote);
    }

    function test_everything_locked_during_a_run() {
        const panel = show({ template: "Hi {first_name}!{custom_note}", picks: ["c-ana"], notes: { "c-ben": "Hi!" } });
        Fixture.neverSettle("+15551230001");
        verify(Run.start(Fixture));
        for (const id of ["c-ana", "c-ben", "c-chloe", "c-farah"]) {
            const row = rowOf(panel, id);
            verify(!row.checkBox.enabled, id);
            verify(!part(row, "addNote").visible, id);
        }
        verify(part(rowOf(panel, "c-ben"), "noteField").visible);
        verify(!part(rowOf(panel, "c-ben"), "noteField").enabled);
        shot(panel, "recipients-during-run");
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 120000));
    }

    function test_no_line_check_without_a_sending_number() {
        const panel = show({ sender: "" });
        Fixture.model.firstStart.skippedSenderSetup = true;
        const ben = rowOf(panel, "c-ben");
        compare(part(ben, "threadIcon").text, "check_circle");
        verify(!part(ben, "issueLine").visible);
    }
}
