import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest

// The activity view following a real run on virtual time.
TestCase {
    id: testCase
    name: "ActivityView"
    width: 420
    height: 420
    when: windowShown

    Component {
        id: activityOnPane
        Rectangle {
            property alias view: view
            color: Theme.windowBackground
            width: 340
            height: 300
            ActivityView {
                id: view
                x: 16
                y: 16
                width: parent.width - 32
                height: parent.height - 32
                runner: Fixture.runner
            }
        }
    }

    function rows(pane) {
        const list = findChild(pane, "activityList");
        const out = [];
        for (let i = 0; i < list.count; ++i) {
            list.currentIndex = i;
            const item = list.currentItem;
            out.push({ name: findChild(item, "entryName").text, detail: findChild(item, "entryDetail").text,
                       time: findChild(item, "entryTime").text, icon: findChild(item, "statusIcon") });
        }
        return out;
    }

    function test_a_run_newest_first() {
        Fixture.setUp({ picks: ["c-ana", "c-ben", "c-chloe"], template: "Hi {first_name}", sentBefore: false });
        // Chloe's text is accepted but Messages never confirms it.
        Fixture.neverSettle("+15551230003");
        const pane = createTemporaryObject(activityOnPane, testCase.parent);
        const list = findChild(pane, "activityList");
        Fixture.model.runController.requestSend();
        tryCompare(Fixture.model.runController, "confirmingRun", true);
        Fixture.model.runController.confirmSend();
        verify(Fixture.advanceUntil(() => list.count === 1, 60000));
        compare(rows(pane)[0].name, "Ana Souza");
        // Until Messages has had the time to record it, the text is being checked, not in doubt.
        compare(rows(pane)[0].detail, "Checking\u2026 \u00b7 iMessage");
        compare(rows(pane)[0].icon.name, "clock");
        verify(!Qt.colorEqual(rows(pane)[0].icon.color, Theme.orangeIcon));
        verify(Fixture.advanceUntil(() => rows(pane)[0].detail !== "Checking\u2026 \u00b7 iMessage", 60000));
        compare(rows(pane)[0].detail, "sent \u00b7 iMessage");
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 900000, 500));

        const r = rows(pane);
        compare(r.map(x => x.name), ["Chloe Martin", "Ben Carter", "Ana Souza"]);
        compare(r[0].detail, "sent unverified \u00b7 iMessage \u00b7 " + Fixture.runner.logEntry(2).detail);
        compare(r[1].detail, "sent \u00b7 iMessage");
        compare(r[0].icon.name, "exclamationmark.triangle.fill");
        verify(Qt.colorEqual(r[0].icon.color, Theme.orangeIcon));
        compare(r[1].icon.name, "checkmark.circle.fill");
        verify(Qt.colorEqual(r[1].icon.color, Theme.green));
        // Times of day, in the locale's short style (the fixture's clock runs on 9 March 2025, Berlin time).
        verify(/^\d{1,2}:\d{2}/.test(r[2].time), r[2].time);
        grabImage(pane).save(Fixture.shotPath("activity-run"));
    }

    function test_a_failed_send() {
        Fixture.setUp({ picks: ["c-ana"], template: "Hi {first_name}", sentBefore: false });
        Fixture.refuseNextSends(2, "157:259: execution error: Messages got an error: Can\u2019t get participant. (-1728)");
        const pane = createTemporaryObject(activityOnPane, testCase.parent);
        Fixture.model.runController.requestSend();
        tryCompare(Fixture.model.runController, "confirmingRun", true);
        Fixture.model.runController.confirmSend();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 900000, 500));
        const r = rows(pane);
        compare(r.length, 1);
        compare(r[0].icon.name, "xmark.octagon.fill");
        verify(Qt.colorEqual(r[0].icon.color, Theme.red));
        verify(r[0].detail.startsWith("failed"), r[0].detail);
        grabImage(pane).save(Fixture.shotPath("activity-failed"));
    }
}
