import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest
import "FocusRings.js" as FocusRings
import "Run.js" as Run

// The compose pane: the editor and Insert, the sending number, and the send controls through a run.
TestCase {
    id: testCase
    name: "ComposePane"
    width: 340
    height: 740
    visible: true
    when: windowShown

    Component {
        id: pane
        ComposePane {
            width: testCase.width
            height: testCase.height
            settings: Fixture.model.settings
            recipients: Fixture.model.recipients
            composer: Fixture.model.composer
            history: Fixture.model.history
            runController: Fixture.model.runController
            replies: Fixture.model.replies
            runner: Fixture.runner
        }
    }

    function show(options) {
        Fixture.setUp(options || {});
        const view = createTemporaryObject(pane, testCase);
        verify(view);
        waitForRendering(view);
        return view;
    }

    function shot(view, name) {
        waitForRendering(view);
        grabImage(view).save(Fixture.shotPath("compose-" + name));
    }

    function named(view, name) {
        const item = findChild(view, name);
        verify(item, name);
        return item;
    }

    function setConfig(field, value) {
        const c = Fixture.model.settings.config;
        c[field] = value;
        Fixture.model.settings.config = c;
    }

    function test_placeholder_data() {
        return [
            { tag: "no list", options: { noList: true } },
            { tag: "contacts denied", options: { contactsAllowed: false } },
        ];
    }

    function test_placeholder(data) {
        const view = show(data.options);
        verify(named(view, "messagePlaceholder").visible);
        verify(!view.editor.visible);
        verify(!view.sendButton.visible);
        shot(view, "placeholder-" + data.tag.replace(/ /g, "-"));
    }

    // Insert puts its piece where the cursor is; before the user has put the cursor
    // anywhere, at the end. Nothing adds a space.
    function test_insert_at_the_cursor_data() {
        return [
            { tag: "version into empty", template: "", item: 3, result: "\n---\n",
              hint: "Each person always gets the same version." },
            { tag: "first name glued on, cursor never placed", template: "Hi", item: 0, result: "Hi{first_name}",
              hint: "Insert adds a first name, a note, or another version." },
            { tag: "first name at the cursor", template: "Hi , lunch on Sunday.", cursor: 3, item: 0,
              result: "Hi {first_name}, lunch on Sunday.", after: 15,
              hint: "Insert adds a first name, a note, or another version." },
            { tag: "note at the start", template: "Hi {first_name}.", cursor: 0, item: 1,
              result: "{custom_note}Hi {first_name}.", after: 13,
              hint: "Insert adds a first name, a note, or another version." },
            { tag: "version between two sentences", template: "One.Two.", cursor: 4, item: 3,
              result: "One.\n---\nTwo.", after: 9, hint: "Each person always gets the same version." },
        ];
    }

    function test_insert_at_the_cursor(data) {
        const view = show({ template: data.template });
        if (data.cursor !== undefined) {
            mouseClick(view.editor);
            view.editor.cursorPosition = data.cursor;
        }
        mouseClick(view.insertButton);
        tryVerify(() => view.insertMenu.opened);
        compare(view.insertMenu.itemAt(2) instanceof MenuSeparator, true);
        mouseClick(view.insertMenu.itemAt(data.item));
        compare(Fixture.model.composer.template, data.result);
        compare(view.editor.text, data.result);
        compare(named(view, "templateHint").text, data.hint);
        // The cursor is back in the message, after the piece, so typing goes on from there.
        tryVerify(() => view.editor.activeFocus);
        if (data.after !== undefined)
            compare(view.editor.cursorPosition, data.after);
    }

    function test_typing_keeps_cursor_and_undo() {
        const view = show({ template: "Hi {first_name}", picks: ["c-ana"] });
        const editor = view.editor;
        mouseClick(editor);
        editor.cursorPosition = 2;
        keyClick("!");
        compare(Fixture.model.composer.template, "Hi! {first_name}");
        compare(editor.cursorPosition, 3);
        verify(editor.canUndo);
        keyClick(Qt.Key_Z, Qt.ControlModifier);
        compare(Fixture.model.composer.template, "Hi {first_name}");
        compare(editor.cursorPosition, 2);
        verify(editor.Accessible.name, "Message");
    }

    function test_send_button_data() {
        return [
            { tag: "nobody", picks: [], title: "Send", enabled: false },
            { tag: "one", picks: ["c-ana"], title: "Send to 1\u2026", enabled: true },
            { tag: "several", picks: ["c-ana", "c-ben", "c-farah"], title: "Send to 3\u2026", enabled: true },
        ];
    }

    function test_send_button(data) {
        const view = show({ picks: data.picks });
        compare(view.sendButton.text, data.title);
        compare(view.sendButton.enabled, data.enabled);
        verify(!named(view, "runCaption").visible);
        if (data.enabled) {
            mouseClick(view.sendButton);
            verify(Fixture.advanceUntil(() => Fixture.model.runController.confirmingRun, 5000));
        }
        shot(view, "send-" + data.tag);
    }

    // A button reached by Tab is marked once: by its ring, not by a blue frame inside the ring as well.
    function test_tab_marks_a_button_once_data() {
        return [
            { tag: "sending number", button: "senderButton" },
            { tag: "send", button: "sendButton" },
            { tag: "insert", button: "insertButton" },
        ];
    }

    function test_tab_marks_a_button_once(data) {
        const view = show({ picks: ["c-ana"] });
        const button = view[data.button];
        verify(button.enabled);
        const unfocused = FocusRings.outlines(view);
        button.forceActiveFocus(Qt.TabFocusReason);
        verify(button.visualFocus);
        const rings = FocusRings.rings(view, unfocused);
        compare(rings.length, 1, "rings: " + rings);
        verify(FocusRings.belongsTo(rings[0], button), "the ring is " + rings[0]);
    }

    function test_send_without_a_number_alerts() {
        const view = show({ picks: ["c-ana"], sender: "" });
        mouseClick(view.sendButton);
        verify(Fixture.advanceUntil(() => Fixture.model.hasAlert, 5000));
        compare(Fixture.model.alert, "Choose the number you send from.");
        verify(!Fixture.model.runController.confirmingRun);
    }

    function test_sender_menu_data() {
        return [
            { tag: "chosen", sender: "+15559876543", title: "(555) 987-6543", checked: [true, false] },
            { tag: "none chosen", sender: "", title: "Choose number", checked: [false, false] },
        ];
    }

    function test_sender_menu(data) {
        const view = show({ sender: data.sender });
        Fixture.model.firstStart.skippedSenderSetup = true;
        compare(view.senderButton.text, data.title);
        mouseClick(view.senderButton);
        tryVerify(() => view.senderMenu.opened);
        compare(view.senderMenu.count, 2);
        const titles = [], checks = [];
        for (let i = 0; i < 2; ++i) {
            titles.push(view.senderMenu.itemAt(i).text);
            checks.push(view.senderMenu.itemAt(i).indicator.visible);
        }
        compare(titles, ["(555) 987-6543", "(555) 010-4477"]);
        compare(checks, data.checked);
        shot(view, "sender-menu-" + data.tag.replace(/ /g, "-"));
        // Choosing the other line re-checks everyone's line against it.
        mouseClick(view.senderMenu.itemAt(1));
        compare(Fixture.model.settings.config.senderNumber, "+15550104477");
        compare(view.senderButton.text, "(555) 010-4477");
    }

    function test_controls_through_a_run() {
        const view = show({ picks: ["c-ana", "c-ben"] });
        Fixture.neverSettle("+15551230001");
        verify(Run.start(Fixture));

        // Sending to the first person.
        compare(Fixture.runner.state, Runner.State.running);
        verify(!view.sendButton.visible);
        verify(view.stopButton.visible);
        verify(!view.resumeButton.visible);
        verify(!named(view, "runCaption").visible);
        compare(named(view, "progress").to, 2);
        compare(named(view, "progressStatus").text, "0 of 2 \u00b7 Sending to Ana Souza\u2026");
        verify(!view.editor.enabled);
        // It looks locked as well: its text is drawn in the disabled colour.
        verify(Qt.colorEqual(view.editor.color, Theme.disabledText));
        verify(!view.insertButton.enabled);
        verify(!view.senderButton.enabled);
        shot(view, "running");

        // Waiting before the next one.
        verify(Fixture.advanceUntil(() => Fixture.runner.hasNextIn, 120000));
        compare(named(view, "progressStatus").text, "1 of 2 \u00b7 Next in " + Fixture.runner.nextIn + "s");
        compare(named(view, "progress").value, 1);
        shot(view, "waiting");

        // Stop while waiting: "Stopping…" stands alone until the engine is done.
        mouseClick(view.stopButton);
        if (Fixture.runner.state === Runner.State.stopping) {
            verify(named(view, "stoppingButton").visible);
            verify(!named(view, "stoppingButton").enabled);
            verify(!view.stopButton.visible && !view.resumeButton.visible && !view.sendButton.visible);
            shot(view, "stopping");
        }
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 300000));

        // Done: Send again, with the caption of the finished run.
        verify(view.sendButton.visible);
        verify(named(view, "runCaption").visible);
        // The finishing sentence gives the count; it is not said twice.
        compare(named(view, "runCaption").text, "Stopped after 1 of 2.");
        verify(view.editor.enabled);
        shot(view, "done");
    }

    function test_stopping_while_a_send_is_checked() {
        const view = show({ picks: ["c-ana", "c-ben"] });
        Fixture.neverSettle("+15551230001");
        verify(Run.start(Fixture));
        Fixture.runner.stop();
        compare(Fixture.runner.state, Runner.State.stopping);
        verify(named(view, "stoppingButton").visible);
        verify(!named(view, "stoppingButton").enabled);
        verify(!view.stopButton.visible && !view.resumeButton.visible && !view.sendButton.visible);
        compare(named(view, "stoppingButton").text, "Stopping\u2026");
        shot(view, "stopping");
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 300000));
    }

    function test_paused_offers_stop_and_resume() {
        const view = show({ picks: ["c-ana", "c-ben"] });
        setConfig("maxFailures", 1);
        Fixture.refuseNextSends(1, "Messages got an error: Can\u2019t get participant. (-1728)");
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.paused, 120000));
        verify(view.pausedStopButton.visible);
        verify(view.resumeButton.visible);
        verify(!view.stopButton.visible);
        verify(Fixture.runner.message !== "");
        compare(named(view, "progressStatus").text.indexOf(Fixture.runner.message) >= 0, true);
        shot(view, "paused");
        mouseClick(view.resumeButton);
        compare(Fixture.runner.state, Runner.State.running);
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 300000));
    }

    function test_sender_cannot_change_during_a_run() {
        const view = show({ picks: ["c-ana"] });
        Fixture.neverSettle("+15551230001");
        verify(Run.start(Fixture));
        Fixture.model.recipients.chooseSenderNumber("+15550104477");
        compare(Fixture.model.settings.config.senderNumber, "+15559876543");
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 300000));
    }
}
