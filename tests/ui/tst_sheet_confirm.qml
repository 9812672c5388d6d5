import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest

// The confirmation sheet against a real model on the book-club fixture.
TestCase {
    id: testCase
    name: "ConfirmSendSheet"
    width: 760
    height: 720
    when: windowShown

    Component {
        id: sheetOnPanel
        Rectangle {
            property alias sheet: sheet
            color: Theme.windowBackground
            width: sheet.implicitWidth
            height: sheet.implicitHeight
            ConfirmSendSheet {
                id: sheet
                anchors.fill: parent
                runController: Fixture.model.runController
                recipients: Fixture.model.recipients
            }
        }
    }

    // The TestCase item is never drawn, so the screens hang off the window's root item.
    function open(options) {
        Fixture.setUp(options);
        Fixture.model.runController.confirmingRun = true;
        const panel = createTemporaryObject(sheetOnPanel, testCase.parent);
        verify(panel);
        panel.sheet.forceActiveFocus();
        return panel;
    }

    function test_title_and_example_data() {
        return [
            { tag: "one person", picks: ["c-ana"], title: "Send to 1 person?", example: "Example for Ana" },
            { tag: "several people", picks: ["c-ana", "c-ben", "c-chloe"], title: "Send to 3 people?", example: "Example for Ana" },
            // Dan has no number: a stored check is dropped at load, but one made by hand is counted; never an example.
            { tag: "nobody usable", picks: [], check: "c-dan", title: "Send to 1 person?", example: "" },
            { tag: "nobody", picks: [], title: "Send to 0 people?", example: "" },
        ];
    }

    function test_title_and_example(data) {
        const panel = open({ picks: data.picks, template: "Hi {first_name}, picnic on Sunday?" });
        if (data.check)
            Fixture.model.recipients.setSelected(data.check, true);
        compare(findChild(panel, "title").text, data.title);
        const example = findChild(panel, "example");
        compare(example.visible, data.example !== "");
        if (data.example !== "") {
            compare(findChild(panel, "exampleCaption").text, data.example);
            compare(findChild(panel, "exampleText").text, "Hi Ana, picnic on Sunday?");
        }
        compare(findChild(panel, "from").text, "(555) 987-6543");
        grabImage(panel).save(Fixture.shotPath("sheet-confirm-" + data.tag.replace(/ /g, "-")));
    }

    function test_pace_is_truncated() {
        const panel = open({ picks: ["c-ana"] });
        const c = Fixture.model.settings.config;
        c.delayMin = 30.9;
        c.delayMax = 60.2;
        Fixture.model.settings.config = c;
        compare(findChild(panel, "pace").text, "30 to 60 seconds apart");
    }

    function test_escape_cancels() {
        const panel = open({ picks: ["c-ana"], template: "Hi {first_name}" });
        // Even with the focus in the example, selected for copying.
        const example = findChild(panel, "exampleText");
        mouseDoubleClickSequence(example, 10, 5);
        verify(example.activeFocus);
        verify(example.selectedText.length > 0);
        keyClick(Qt.Key_Escape);
        compare(Fixture.model.runController.confirmingRun, false);
        compare(Fixture.runner.isActive, false);
    }

    function test_return_starts_the_run_under_the_typed_name() {
        const panel = open({ picks: ["c-ana", "c-ben"], template: "Hi {first_name}" });
        const field = findChild(panel, "runName");
        compare(field.text, Fixture.model.plan.runName);
        field.forceActiveFocus();
        field.selectAll();
        keyClick(Qt.Key_Delete);
        for (const ch of "picnic")
            keyClick(ch);
        compare(Fixture.model.plan.runName, "picnic");
        // Return starts from outside the field, the default button's way.
        panel.sheet.forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(Fixture.model.runController.confirmingRun, false);
        tryCompare(Fixture.runner, "isActive", true);
        compare(Fixture.runner.runName, "picnic");
    }

    // "Send Later…" plans the run for the offered time, the next start of the sending hours, instead of
    // starting it; a time that does not read plans nothing.
    function test_send_later_plans_the_run() {
        const panel = open({ picks: ["c-ana", "c-ben"], template: "Hi {first_name}" });
        const controller = Fixture.model.runController;
        verify(!findChild(panel, "laterRow").visible);
        mouseClick(findChild(panel, "sendLater"));
        verify(findChild(panel, "laterRow").visible);
        verify(findChild(panel, "laterNote").visible);
        compare(findChild(panel, "start").text, "Plan Run");
        compare(findChild(panel, "laterDay").currentIndex, controller.proposedLaterDay);
        const time = findChild(panel, "laterTime");
        compare(time.text, controller.proposedLaterTime);
        waitForRendering(panel);
        grabImage(panel).save(Fixture.shotPath("sheet-confirm-send-later"));
        time.text = "25:00";
        compare(findChild(panel, "laterProblem").text, "Write the time as 9:00.");
        verify(!findChild(panel, "start").enabled);
        time.text = controller.proposedLaterTime;
        mouseClick(findChild(panel, "start"));
        tryCompare(Fixture.model.plan, "waiting", true);
        compare(controller.confirmingRun, false);
        compare(Fixture.runner.isActive, false);
        compare(Fixture.model.plan.peopleCount, 2);
        controller.cancelPlan();
        verify(!Fixture.model.plan.waiting);
    }

    // Typing a run name recounts the sheet under it, and Start then starts what the sheet says.
    function test_the_sheet_recounts_as_the_run_name_is_typed() {
        // Eva was sent under today's name: she is left out, and the sheet says so.
        const panel = open({ picks: ["c-ana", "c-eva"], template: "Hi {first_name}" });
        const sentName = Fixture.model.plan.runName;
        compare(findChild(panel, "title").text, "Send to 1 person?");
        compare(findChild(panel, "skipped").text, "1 was already sent under this name and is skipped.");
        const field = findChild(panel, "runName");
        field.forceActiveFocus();
        field.selectAll();
        keyClick(Qt.Key_Delete);
        for (const ch of "fresh")
            keyClick(ch);
        compare(Fixture.model.plan.runName, "fresh");
        tryCompare(findChild(panel, "title"), "text", "Send to 2 people?");
        verify(!findChild(panel, "skipped").visible);
        // Back under the old name she is skipped again.
        field.text = sentName;
        field.textEdited();
        tryCompare(findChild(panel, "title"), "text", "Send to 1 person?");
        verify(findChild(panel, "skipped").visible);
        grabImage(panel).save(Fixture.shotPath("sheet-confirm-recount"));
        field.text = "fresh";
        field.textEdited();
        tryCompare(findChild(panel, "title"), "text", "Send to 2 people?");
        mouseClick(findChild(panel, "start"));
        tryCompare(Fixture.runner, "isActive", true);
        compare(Fixture.model.alert, "");
        compare(Fixture.runner.runName, "fresh");
        compare(Fixture.runner.total, 2);
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 120000));
    }

    // Start pressed before the typed name's recount was shown: the count grew, and the alert says so.
    function test_start_before_a_recount_gives_the_true_reason() {
        const panel = open({ picks: ["c-ana", "c-eva"], template: "Hi {first_name}" });
        compare(findChild(panel, "title").text, "Send to 1 person?");
        const field = findChild(panel, "runName");
        field.text = "Fresh";
        field.textEdited();
        mouseClick(findChild(panel, "start"));
        tryVerify(() => Fixture.model.hasAlert);
        compare(Fixture.model.alert, "1 more person is checked under the run name \"Fresh\": it has not sent them "
                + "yet. Check the list, then send again.");
        compare(Fixture.runner.isActive, false);
        compare(Fixture.model.recipients.selectionCount, 2);
    }

    function test_typed_name_is_rechecked_before_starting() {
        // Analysed under a fresh name, Eva is checked; under today's name she was already sent.
        Fixture.setUp({ picks: ["c-ana", "c-eva"], template: "Hi {first_name}" });
        const sentName = Fixture.model.plan.runName;
        Fixture.model.plan.runName = "Fresh";
        Fixture.model.recipients.loadRecipients();
        tryCompare(Fixture.model.recipients, "selectionCount", 2);
        Fixture.model.runController.confirmingRun = true;
        const panel = createTemporaryObject(sheetOnPanel, testCase.parent);
        compare(findChild(panel, "title").text, "Send to 2 people?");
        const field = findChild(panel, "runName");
        field.text = sentName;
        field.textEdited();
        mouseClick(findChild(panel, "start"));
        // The list is read again under the typed name before anything starts.
        tryCompare(Fixture.model.recipients, "selectionCount", 1);
        compare(Fixture.runner.isActive, false);
        tryCompare(Fixture.model, "alert", "Some people were already sent in the run \"" + sentName
                + "\", so they were unchecked. Check the list, then send again.");
        compare(Fixture.runner.isActive, false);
    }
}
