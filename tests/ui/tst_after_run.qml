import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest
import "Run.js" as Run

// The window around a run: the list once a run ends, Pause and the pauses a run makes itself, the caption
// of the last run, and the activity list keeping its newest entry in sight.
TestCase {
    id: testCase
    name: "AfterRun"
    width: 1240
    height: 740
    visible: true
    when: windowShown

    Component {
        id: contentView
        FixtureContentView {
            width: testCase.width
            height: testCase.height
        }
    }
    Component {
        id: shortActivity
        ActivityView {
            width: 320
            height: 150
            runner: Fixture.runner
            senderNumber: Fixture.model.settings.config.senderNumber
        }
    }

    function show(options) {
        Fixture.setUp(options);
        const view = createTemporaryObject(contentView, testCase);
        verify(view);
        waitForRendering(view);
        return view;
    }

    function rowOf(view, id) {
        const list = view.detail.recipientsPane.list;
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i);
            if (item && item.recipientId === id)
                return item;
        }
        fail("no row " + id);
    }

    function named(item, name) {
        const found = findChild(item, name);
        verify(found, name);
        return found;
    }

    function test_the_sent_show_as_sent_at_once_data() {
        return [
            { tag: "finished", stopAfter: 0, sent: ["c-ana", "c-ben", "c-chloe"], left: [], button: "Send" },
            { tag: "stopped", stopAfter: 1, sent: ["c-ana"], left: ["c-ben", "c-chloe"], button: "Send to 2\u2026" },
        ];
    }

    function test_the_sent_show_as_sent_at_once(data) {
        const view = show({ picks: ["c-ana", "c-ben", "c-chloe"], template: "Hi {first_name}", sentBefore: false });
        const people = view.detail.recipientsPane.rows;
        const resetsBefore = people.resets();
        verify(Run.start(Fixture));
        if (data.stopAfter > 0) {
            verify(Fixture.advanceUntil(() => Fixture.runner.logCount === data.stopAfter
                                             && Fixture.runner.logEntry(0).status === "sent", 120000));
            Fixture.runner.stop();
        }
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 900000, 500));

        // Without a reload: the run's own log marks them.
        for (const id of data.sent) {
            const row = rowOf(view, id);
            verify(named(row, "sentBadge").visible, id);
            compare(named(row, "sentText").text, "Sent");
            // The text just sent started their conversation.
            verify(!named(row, "noThread").visible, id);
            verify(!row.checkBox.checked, id);
            verify(!row.checkBox.enabled, id);
            verify(!Fixture.model.recipients.isSelected(id), id);
        }
        for (const id of data.left) {
            verify(!named(rowOf(view, id), "sentBadge").visible, id);
            verify(Fixture.model.recipients.isSelected(id), id);
        }
        compare(view.compose.sendButton.text, data.button);
        compare(people.resets(), resetsBefore);
        if (data.tag === "finished") {
            waitForRendering(view);
            grabImage(view).save(Fixture.shotPath("after-run"));
        }
    }

    // A text Messages never recorded and one that left from the other line: the rows and the end line
    // say so, instead of a plain "Sent" for everyone.
    function test_a_run_that_needs_a_look() {
        const view = show({ picks: ["c-ana", "c-ben", "c-farah"], template: "Hi {first_name}", sentBefore: false });
        Fixture.neverSettle("+15551230007");
        Fixture.goesOutOn("+15551230001", "+15550104477");
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.paused, 120000));
        Fixture.runner.resume();
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 900000, 500));
        const caption = named(view.compose, "runCaption");
        verify(caption.visible);
        compare(caption.text, "Finished: 3 sent, 1 not confirmed, 1 from your other line.");
        compare(named(rowOf(view, "c-farah"), "sentText").text, "Not confirmed");
        compare(named(rowOf(view, "c-ben"), "sentText").text, "Sent");
        verify(!Qt.colorEqual(named(rowOf(view, "c-farah"), "sentIcon").color, Theme.green));
        waitForRendering(view);
        grabImage(view).save(Fixture.shotPath("run-end-needs-a-look"));
    }

    // The Replies filter: the empty state says nobody replied, a row shows what its person wrote, and the
    // check buttons touch only the people shown.
    function test_the_replies_filter() {
        const view = show({ picks: ["c-ana", "c-ben"], template: "Hi {first_name}", sentBefore: false });
        Fixture.repliesAfter("+15551230002", 1000, "Count me in!\nSee you there");
        const filter = view.detail.filterBar;
        Fixture.model.recipients.repliesOnly = true;
        verify(named(view.detail.recipientsPane, "noRepliesState").visible);
        verify(!named(view.detail.recipientsPane, "noMatchesState").visible);
        compare(filter.selectButton.text, "Select Shown");
        compare(filter.clearButton.text, "Clear Shown");
        // Nobody is shown: Clear Shown clears nobody.
        mouseClick(filter.clearButton);
        compare(Fixture.model.recipients.selectionCount, 2);
        Fixture.model.recipients.repliesOnly = false;

        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 900000, 500));
        // The tracker looks at the history once a minute of real time; here it is asked at once.
        Fixture.model.replies.refresh();
        verify(Fixture.advanceUntil(() => rowOf(view, "c-ben").replyLine !== "", 10000, 100));
        Fixture.model.recipients.repliesOnly = true;
        const list = view.detail.recipientsPane.list;
        tryCompare(list, "count", 1);
        const ben = rowOf(view, "c-ben");
        verify(named(ben, "rowReply").visible);
        verify(named(ben, "replyText").text.endsWith("Count me in!"), named(ben, "replyText").text);
        // Chloe, not shown, keeps her check through Select Shown and Clear Shown.
        Fixture.model.recipients.setSelected("c-chloe", true);
        mouseClick(filter.clearButton);
        verify(Fixture.model.recipients.isSelected("c-chloe"));
        waitForRendering(view);
        grabImage(view).save(Fixture.shotPath("replies-filter"));
    }

    function test_the_caption_stays_with_its_list() {
        const view = show({ picks: ["c-ana"], template: "Hi {first_name}", sentBefore: false });
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 900000, 500));
        const caption = named(view.compose, "runCaption");
        verify(caption.visible);
        Fixture.model.recipients.selectList("g-family");
        tryVerify(() => !Fixture.model.recipients.loading);
        verify(!caption.visible);
        Fixture.model.recipients.selectList("g-book");
        tryVerify(() => !Fixture.model.recipients.loading);
        verify(caption.visible);
        // Once the list's log is read again, the end line counts from it.
        tryCompare(caption, "text", "Finished: 1 sent.");
    }

    // A plan for later, as the compose pane shows it while it waits; Cancel gives it up.
    function test_a_waiting_plan() {
        const view = show({ picks: ["c-ana", "c-ben"], template: "Hi {first_name}", sentBefore: false });
        const controller = Fixture.model.runController;
        controller.requestSend();
        verify(Fixture.advanceUntil(() => controller.confirmingRun, 5000));
        controller.confirmSendLater(controller.proposedLaterDay, controller.proposedLaterTime);
        tryVerify(() => Fixture.model.plan.waiting);
        const plan = named(view.compose, "waitingPlan");
        verify(plan.visible);
        compare(named(view.compose, "planLine").text, controller.planLine);
        verify(controller.planLine.startsWith("Starts "));
        verify(controller.planLine.endsWith(" \u00B7 2 people"));
        verify(named(view.compose, "planNotice").visible);
        verify(!Fixture.runner.isActive);
        // The planned message is the plan's: typing or Insert asks before anything changes.
        const template = Fixture.model.composer.template;
        view.compose.insertAtCursor("{first_name}");
        verify(Fixture.model.plan.askingToChange);
        compare(Fixture.model.composer.template, template);
        Fixture.model.plan.keep();
        view.compose.editor.forceActiveFocus();
        keyClick(Qt.Key_X);
        verify(Fixture.model.plan.askingToChange);
        compare(Fixture.model.composer.template, template);
        Fixture.model.plan.keep();
        waitForRendering(view);
        grabImage(view).save(Fixture.shotPath("plan-waiting"));
        mouseClick(named(view.compose, "cancelPlan"));
        verify(!Fixture.model.plan.waiting);
        verify(!plan.visible);
        verify(!Fixture.runner.isActive);
    }

    function test_pause_and_resume() {
        const view = show({ picks: ["c-ana", "c-ben"], template: "Hi {first_name}", sentBefore: false });
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.hasNextIn, 120000));
        const compose = view.compose;
        verify(compose.pauseButton.visible);
        verify(compose.stopButton.visible);
        mouseClick(compose.pauseButton);
        compare(Fixture.runner.state, Runner.State.paused);
        verify(compose.pausedNotice.visible);
        verify(compose.resumeButton.visible && compose.pausedStopButton.visible);
        // Paused means paused: nothing more goes out while time passes.
        const sent = Fixture.runner.logCount;
        Fixture.advance(600000);
        compare(Fixture.runner.logCount, sent);
        compare(Fixture.runner.state, Runner.State.paused);
        mouseClick(compose.resumeButton);
        compare(Fixture.runner.state, Runner.State.running);
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 900000, 500));
        compare(Fixture.runner.logCount, 2);
    }

    function test_a_wrong_line_pauses_in_plain_sight() {
        const view = show({ picks: ["c-ana", "c-ben"], template: "Hi {first_name}", sentBefore: false });
        Fixture.goesOutOn("+15551230001", "+15550104477");
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.paused, 120000));
        const notice = view.compose.pausedNotice;
        waitForRendering(view);
        verify(notice.visible);
        const text = named(notice, "pausedText");
        verify(text.text.indexOf("got it from (555) 010-4477") >= 0, text.text);
        // Full size, not the caption's small grey.
        compare(text.font.pixelSize, Theme.body.pixelSize);
        verify(notice.height >= 40);

        const list = findChild(view.compose, "activityList");
        tryVerify(() => list.count === 1);
        const entry = list.itemAtIndex(0);
        verify(named(entry, "statusIcon").name !== "checkmark.circle.fill");
        verify(!Qt.colorEqual(named(entry, "statusIcon").color, Theme.green));
        verify(named(entry, "entryDetail").text.indexOf("(555) 010-4477") >= 0, named(entry, "entryDetail").text);
        waitForRendering(view);
        grabImage(view).save(Fixture.shotPath("run-made-pause"));
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 300000));
    }

    function test_the_newest_entry_stays_in_sight() {
        Fixture.setUp({ picks: ["c-ana", "c-ben", "c-chloe", "c-farah"], template: "Hi {first_name}", sentBefore: false });
        const view = createTemporaryObject(shortActivity, testCase);
        const list = findChild(view, "activityList");
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.logCount === 3, 900000, 500));
        tryCompare(list, "count", 3);
        waitForRendering(view);
        verify(list.contentHeight > list.height);
        // The user scrolled down to the oldest; a new entry brings the list back to the top.
        list.positionViewAtEnd();
        verify(!list.atYBeginning);
        verify(Fixture.advanceUntil(() => Fixture.runner.logCount === 4, 900000, 500));
        tryVerify(() => list.atYBeginning);
        compare(list.itemAtIndex(0).name, "Farah Haddad");
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 900000, 500));
    }
}
