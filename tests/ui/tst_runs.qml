import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest
import "Run.js" as Run

// The Runs view after two real runs on virtual time: opened from the sidebar, its rows newest first with their
// counts and bars, a run chosen with its texts, and sending again under a past run's name.
TestCase {
    id: testCase
    name: "Runs"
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

    function named(item, name) {
        const found = findChild(item, name);
        verify(found, name);
        return found;
    }

    function rowTexts(list) {
        const out = [];
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain);
            const item = list.itemAtIndex(i);
            out.push({ name: named(item, "runName").text, counts: named(item, "runCounts").text,
                       replies: named(item, "runReplies").text, list: named(item, "runList").text });
        }
        return out;
    }

    function test_two_runs_listed_and_one_chosen() {
        // Eva was texted under today's name before; Chloe's text is never confirmed; Ben answers every text.
        Fixture.setUp({ picks: ["c-ana", "c-ben", "c-chloe"], template: "Hi {first_name}" });
        Fixture.neverSettle("+15551230003");
        Fixture.repliesAfter("+15551230002", 1000, "See you there");
        const view = createTemporaryObject(contentView, testCase);
        verify(view);
        const today = Fixture.model.plan.runName;
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 900000, 500));

        // A second run under a name of the user's: Ana again, whose text Messages refuses, and Ben.
        Fixture.model.plan.runName = "Spring party";
        Fixture.model.recipients.loadRecipients();
        verify(Fixture.advanceUntil(() => !Fixture.model.recipients.loading, 5000));
        Fixture.model.recipients.setSelected("c-ana", true);
        Fixture.model.recipients.setSelected("c-ben", true);
        Fixture.model.recipients.setSelected("c-chloe", false);
        Fixture.refuseNextSends(1, "Messages got an error (-1728)");
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 900000, 500));

        mouseClick(named(view.sidebar, "runsEntry"));
        verify(view.runs.shown);
        verify(view.runsView.visible);
        verify(!view.detail.visible);
        const list = view.runsView.list;
        tryCompare(list, "count", 2);
        // The tracker looks at the history once a minute of real time; here it is asked at once.
        Fixture.model.replies.refresh();
        verify(Fixture.advanceUntil(() => rowTexts(list)[0].replies === "1 replied \u00b7 0 asked to stop", 10000, 100),
               JSON.stringify(rowTexts(list)));
        const rows = rowTexts(list);
        compare(rows.map(r => r.name), ["Spring party", today]);
        compare(rows[0].counts, "1 sent \u00b7 0 not confirmed \u00b7 1 failed \u00b7 0 skipped");
        compare(rows[0].list, "");
        compare(rows[1].counts, "3 sent \u00b7 1 not confirmed \u00b7 0 failed \u00b7 0 skipped");
        compare(rows[1].replies, "Replies not looked for \u00b7 0 asked to stop");
        compare(rows[1].list, "Book Club");
        // The bar: Spring party half sent, half failed.
        const bar = named(list.itemAtIndex(0), "runBar");
        fuzzyCompare(bar.children[0].width, bar.width / 2, 1);
        fuzzyCompare(bar.children[2].width, bar.width / 2, 1);

        mouseClick(list.itemAtIndex(0));
        compare(view.runs.chosenRow, 0);
        const entries = view.runsView.entryList;
        tryCompare(entries, "count", 2);
        compare(named(view.runsView, "chosenRunName").text, "Spring party");
        const newest = entries.itemAtIndex(0);
        compare(named(newest, "entryName").text, "Ben Carter");
        tryVerify(() => named(newest, "entryReply").text.indexOf("See you there") >= 0, 5000);
        const failed = entries.itemAtIndex(1);
        compare(named(failed, "entryName").text, "Ana Souza");
        verify(named(failed, "entryDetail").text.startsWith("failed"), named(failed, "entryDetail").text);
        compare(named(failed, "entryReply").text, "");
        waitForRendering(view);
        grabImage(view).save(Fixture.shotPath("runs"));

        mouseClick(named(view.runsView, "showLogFile"));
        compare(Fixture.openedUrls[Fixture.openedUrls.length - 1], view.runs.chosenLogFileUrl);
        verify(view.runs.chosenLogFileUrl.startsWith("file:///"));

        // Sending again under today's run: its list and name chosen, back to the list, the sent shown as sent.
        mouseClick(list.itemAtIndex(1));
        compare(view.runs.chosenRunName, today);
        mouseClick(named(view.runsView, "sendAgain"));
        verify(!view.runs.shown);
        verify(view.detail.visible);
        compare(Fixture.model.plan.runName, today);
        compare(Fixture.model.settings.config.selectedListId, "g-book");
        verify(Fixture.advanceUntil(() => !Fixture.model.recipients.loading, 5000));
        verify(!Fixture.model.recipients.isSelected("c-ana"));
    }

    function test_choosing_a_list_leaves_the_runs() {
        Fixture.setUp({});
        const view = createTemporaryObject(contentView, testCase);
        view.runs.show();
        tryCompare(view.runsView.list, "count", 1);
        compare(view.sidebar.list.currentIndex, -1);
        mouseClick(view.sidebar.list.itemAtIndex(1));
        verify(!view.runs.shown);
        verify(view.sidebar.list.currentIndex >= 0);
    }
}
