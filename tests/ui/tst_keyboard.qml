import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import Parlane.App
import ParlaneTest
import "Run.js" as Run

// The whole window by keyboard, and at its smallest size: Tab out of the editor, a ring on every Tab stop,
// the people list by arrows and Space, the note field taking the cursor, the settings window's Close keys,
// the menus' shortcuts, quitting during a run, and the layout at 960 × 580.
TestCase {
    id: testCase
    name: "Keyboard"
    when: windowShown

    Component {
        id: mainWindow
        Main { }
    }

    function open(options) {
        Fixture.setUp(options || {});
        const window = createTemporaryObject(mainWindow, testCase, { model: Fixture.model });
        verify(window);
        window.requestActivate();
        tryVerify(() => window.active);
        waitForRendering(window.contentItem);
        return window;
    }

    function press(window, key, modifiers) {
        Fixture.keyClick(window, key, modifiers || 0);
    }

    function ringOf(item) {
        for (let i = 0; i < item.children.length; ++i) {
            if (item.children[i].objectName === "focusRing")
                return item.children[i];
        }
        return null;
    }

    // The ring of a control, or of the list row that holds the focus for its list.
    function shownRing(item) {
        for (let up = item, n = 0; up && n < 3; up = up.parent, ++n) {
            const ring = ringOf(up);
            if (ring && ring.visible)
                return ring;
        }
        return null;
    }

    function rowOf(window, id) {
        const list = window.content.detail.recipientsPane.list;
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i);
            if (item && item.recipientId === id)
                return item;
        }
        fail("no row " + id);
    }

    function test_tab_leaves_the_message_editor() {
        const window = open({ picks: ["c-ana"], template: "See you all Sunday at noon." });
        const editor = window.content.compose.editor;
        editor.forceActiveFocus(Qt.TabFocusReason);
        editor.cursorPosition = 0;
        press(window, Qt.Key_Tab);
        compare(Fixture.model.composer.template, "See you all Sunday at noon.");
        verify(!editor.activeFocus);
        // The next stop is Insert, and it shows the ring.
        verify(window.content.compose.insertButton.activeFocus);
        verify(ringOf(window.content.compose.insertButton).visible);
        waitForRendering(window.contentItem);
        tryVerify(() => Fixture.saveWindow(window, "focus-ring"));
        press(window, Qt.Key_Backtab, Qt.ShiftModifier);
        verify(editor.activeFocus);
        compare(Fixture.model.composer.template, "See you all Sunday at noon.");
    }

    function test_every_tab_stop_shows_where_it_is() {
        const window = open({ picks: ["c-ana"], template: "Hi {first_name}{custom_note}" });
        const seen = [];
        let first = null;
        for (let i = 0; i < 40; ++i) {
            press(window, Qt.Key_Tab);
            const item = window.activeFocusItem;
            verify(item, "step " + i);
            if (item === first)
                break;
            if (!first)
                first = item;
            // A field shows the focus by its border; every other stop by its ring.
            const ring = shownRing(item);
            const field = item instanceof TextInput || item instanceof TextEdit || item instanceof TextField
                          || item instanceof TextArea;
            verify(field || ring, "no ring on " + item + " " + (item.text || item.objectName));
            const list = item.ListView.view;
            seen.push(String(list ? list.Accessible.name : (item.Accessible.name || item.text || item.objectName)));
        }
        // The lists, the filter, the people, the message and the send controls are all on the way.
        for (const stop of ["Lists", "Search people", "People", "Message", "Insert", "Send from"])
            verify(seen.indexOf(stop) >= 0, stop + " not in " + JSON.stringify(seen));
    }

    function test_people_by_arrows_and_space() {
        const window = open({ picks: [] , template: "Hi {first_name}{custom_note}" });
        const list = window.content.detail.recipientsPane.list;
        list.forceActiveFocus(Qt.TabFocusReason);
        compare(list.currentIndex, 0);
        verify(ringOf(list.currentItem).visible);
        press(window, Qt.Key_Down);
        compare(list.currentIndex, 1);
        const id = list.currentItem.recipientId;
        verify(!Fixture.model.recipients.isSelected(id));
        press(window, Qt.Key_Space);
        verify(Fixture.model.recipients.isSelected(id));
        press(window, Qt.Key_Space);
        verify(!Fixture.model.recipients.isSelected(id));
        press(window, Qt.Key_Up);
        compare(list.currentIndex, 0);
        // In the sidebar the arrows choose the next list.
        const lists = window.content.sidebar.list;
        lists.forceActiveFocus(Qt.TabFocusReason);
        press(window, Qt.Key_Down);
        compare(Fixture.model.settings.config.selectedListId, "g-empty");
        press(window, Qt.Key_Up);
        compare(Fixture.model.settings.config.selectedListId, "g-book");
        tryVerify(() => !Fixture.model.recipients.loading);
        list.forceActiveFocus(Qt.TabFocusReason);
        tryVerify(() => list.currentItem !== null);
        list.currentIndex = 0;
        // Return opens the current person's note with the cursor in it.
        press(window, Qt.Key_Return);
        tryVerify(() => list.currentItem.noteField.activeFocus);
    }

    // The people list is one Tab stop however many "Add note" links its rows show: one Tab from the filter
    // bar's last button reaches the list, the next one leaves it for the message.
    function test_the_people_are_one_tab_stop() {
        const window = open({ list: "", picks: [], template: "Hi {first_name}{custom_note}" });
        tryVerify(() => Fixture.model.recipients.isAllContacts && !Fixture.model.recipients.loading);
        const list = window.content.detail.recipientsPane.list;
        tryVerify(() => list.count > 3);
        window.content.detail.filterBar.clearButton.forceActiveFocus(Qt.TabFocusReason);
        press(window, Qt.Key_Tab);
        verify(list.activeFocus);
        press(window, Qt.Key_Tab);
        verify(!list.activeFocus);
        verify(window.activeFocusItem.ListView.view !== list, "still in the list: " + window.activeFocusItem);
        verify(window.activeFocusItem === window.content.compose.editor, "" + window.activeFocusItem);
    }

    // Escape in the search field clears the search.
    function test_escape_clears_the_search() {
        const window = open({});
        const search = window.content.detail.filterBar.searchField.field;
        search.forceActiveFocus(Qt.TabFocusReason);
        press(window, Qt.Key_A);
        press(window, Qt.Key_N);
        compare(Fixture.model.recipients.searchText, "an");
        press(window, Qt.Key_Escape);
        compare(Fixture.model.recipients.searchText, "");
        compare(search.text, "");
    }

    function test_add_note_puts_the_cursor_in_the_field() {
        const window = open({ picks: ["c-chloe"], template: "Hi {first_name}{custom_note}" });
        const row = rowOf(window, "c-chloe");
        const add = findChild(row, "addNote");
        verify(add.visible);
        mouseClick(add);
        tryVerify(() => row.noteField.visible && row.noteField.activeFocus);
        // The field's border is the one sign of the focus: no row of the list shows its ring meanwhile.
        const list = window.content.detail.recipientsPane.list;
        for (let i = 0; i < list.count; ++i) {
            const other = list.itemAtIndex(i);
            if (other)
                verify(!ringOf(other).visible, other.recipientId);
        }
        press(window, Qt.Key_B);
        compare(Fixture.model.settings.config.notes["c-chloe"], "b");
    }

    // Return or Escape in a note field leaves it on the same person: the keys go back to the list there,
    // an empty field closes, and nobody else's note opens.
    function test_leaving_a_note_field_data() {
        return [
            { tag: "Return after typing", key: Qt.Key_Return, typed: "cake", stays: true },
            { tag: "Enter after typing", key: Qt.Key_Enter, typed: "cake", stays: true },
            { tag: "Escape after typing", key: Qt.Key_Escape, typed: "cake", stays: true },
            { tag: "Return on an empty note", key: Qt.Key_Return, typed: "", stays: false },
            { tag: "Escape on an empty note", key: Qt.Key_Escape, typed: "", stays: false },
        ];
    }

    function test_leaving_a_note_field(data) {
        const window = open({ picks: ["c-chloe"], template: "Hi {first_name}{custom_note}" });
        const list = window.content.detail.recipientsPane.list;
        const row = rowOf(window, "c-chloe");
        verify(row.index > 0);
        mouseClick(findChild(row, "addNote"));
        tryVerify(() => row.noteField.activeFocus);
        for (const ch of data.typed)
            press(window, ch.toUpperCase().charCodeAt(0));
        press(window, data.key);
        verify(!row.noteField.activeFocus);
        verify(list.activeFocus);
        compare(list.currentIndex, row.index);
        compare(row.noteField.visible, data.stays);
        compare(Fixture.model.recipients.editingNoteID, "");
        // Nobody else got a field, and what is typed next is nobody's note.
        for (let i = 0; i < list.count; ++i) {
            const other = list.itemAtIndex(i);
            if (other && other.recipientId !== "c-chloe")
                verify(!other.noteField.visible, other.recipientId);
        }
        press(window, Qt.Key_X);
        compare(Fixture.model.settings.config.notes["c-ana"] || "", "");
        compare(Fixture.model.settings.config.notes["c-chloe"] || "", data.typed);
    }

    // Once the settings window has been open, Escape still reaches the main window's alerts, sheets and
    // menus.
    function test_escape_in_the_main_window_after_settings() {
        const window = open({ picks: ["c-ana"] });
        window.showSettings();
        window.settingsWindow.requestActivate();
        tryVerify(() => window.settingsWindow.active);
        press(window.settingsWindow, Qt.Key_Tab);
        press(window.settingsWindow, Qt.Key_Escape);
        tryVerify(() => !window.settingsWindow.visible);
        window.requestActivate();
        tryVerify(() => window.active);
        Fixture.model.alert = "Couldn't read that list: The group could not be read.";
        tryVerify(() => window.alert.opened);
        press(window, Qt.Key_Escape);
        tryVerify(() => !window.alert.visible);
        Fixture.model.runController.requestSend();
        tryVerify(() => Fixture.model.runController.confirmingRun);
        press(window, Qt.Key_Escape);
        tryVerify(() => !Fixture.model.runController.confirmingRun);
        const insert = window.content.compose.insertButton;
        mouseClick(insert);
        const menu = window.content.compose.insertMenu;
        tryVerify(() => menu.opened);
        press(window, Qt.Key_Escape);
        tryVerify(() => !menu.visible);
    }

    function test_settings_window_closes_with_its_keys_data() {
        return [
            { tag: "Ctrl+W", key: Qt.Key_W, modifiers: Qt.ControlModifier },
            { tag: "Escape", key: Qt.Key_Escape, modifiers: 0 },
        ];
    }

    function test_settings_window_closes_with_its_keys(data) {
        const window = open({});
        window.showSettings();
        tryVerify(() => window.settingsWindow.visible);
        window.settingsWindow.requestActivate();
        tryVerify(() => window.settingsWindow.active);
        // The offscreen platform gives a newly shown window its focus item only with a first key.
        press(window.settingsWindow, Qt.Key_Tab);
        press(window.settingsWindow, data.key, data.modifiers);
        tryVerify(() => !window.settingsWindow.visible);
    }

    // Escape with a drop-down open closes the drop-down, not the window; a drop-down left open is closed
    // when the window opens again.
    function test_escape_in_a_settings_drop_down() {
        const window = open({});
        window.showSettings();
        window.settingsWindow.requestActivate();
        tryVerify(() => window.settingsWindow.active);
        press(window.settingsWindow, Qt.Key_Tab);
        const region = findChild(window.settingsWindow.contentItem, "phoneRegion");
        region.forceActiveFocus(Qt.TabFocusReason);
        press(window.settingsWindow, Qt.Key_Space);
        tryVerify(() => region.popup.opened);
        press(window.settingsWindow, Qt.Key_Escape);
        tryVerify(() => !region.popup.visible);
        verify(window.settingsWindow.visible);
        region.popup.open();
        tryVerify(() => region.popup.opened);
        window.settingsWindow.close();
        window.showSettings();
        tryVerify(() => window.settingsWindow.visible);
        verify(!region.popup.visible);
        window.settingsWindow.close();
    }

    function test_menus_show_their_shortcuts() {
        const window = open({});
        const bar = window.menuBar;
        let people = null;
        for (let i = 0; i < bar.count; ++i) {
            if (bar.menuAt(i).title.replace("&", "") === "People")
                people = bar.menuAt(i);
        }
        people.open();
        tryVerify(() => people.opened);
        const shown = [];
        for (let i = 0; i < people.count; ++i) {
            const item = people.itemAt(i);
            const label = findChild(item, "shortcutText");
            if (label && label.visible)
                shown.push(item.text + " " + label.text);
        }
        compare(shown, ["Select All Ctrl+Shift+A", "Clear Selection Ctrl+Shift+D", "Reload from Contacts Ctrl+R",
                        "Send\u2026 Ctrl+Return"]);
        // Whole titles: none is cut to make room for its shortcut.
        for (let i = 0; i < people.count; ++i) {
            const item = people.itemAt(i);
            const label = findChild(item, "menuItemText");
            if (label)
                verify(!label.truncated, item.text + " is cut");
        }
        people.close();
    }

    function test_quitting_during_a_run_asks_first() {
        const window = open({ picks: ["c-ana", "c-ben"] });
        Fixture.neverSettle("+15551230001");
        verify(Run.start(Fixture));
        press(window, Qt.Key_Q, Qt.ControlModifier);
        tryVerify(() => window.quitConfirmation.opened);
        compare(Fixture.quits, 0);
        compare(findChild(window.quitConfirmation.contentItem, "quitTitle").text, "A run is in progress. Quit anyway?");
        verify(findChild(window.quitConfirmation.contentItem, "quitText").text.indexOf("log is already saved") >= 0);
        tryVerify(() => Fixture.saveWindow(window, "quit-during-a-run"));
        // Keep Sending: the run goes on.
        mouseClick(findChild(window.quitConfirmation.contentItem, "keepSending"));
        tryVerify(() => !window.quitConfirmation.visible);
        verify(Fixture.runner.isActive);
        compare(Fixture.quits, 0);
        // Closing the window asks the same.
        window.close();
        verify(window.visible);
        tryVerify(() => window.quitConfirmation.opened);
        mouseClick(findChild(window.quitConfirmation.contentItem, "quitAnyway"));
        compare(Fixture.quits, 1);
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 300000));
    }

    function test_quitting_with_a_plan_waiting_asks_first() {
        const window = open({ picks: ["c-ana", "c-ben"] });
        const controller = Fixture.model.runController;
        controller.requestSend();
        verify(Fixture.advanceUntil(() => controller.confirmingRun, 5000));
        controller.confirmSendLater(controller.proposedLaterDay, controller.proposedLaterTime);
        tryVerify(() => Fixture.model.plan.waiting);
        press(window, Qt.Key_Q, Qt.ControlModifier);
        tryVerify(() => window.quitPlanConfirmation.opened);
        compare(Fixture.quits, 0);
        compare(findChild(window.quitPlanConfirmation.contentItem, "quitPlanTitle").text, controller.quitQuestion);
        verify(controller.quitQuestion.startsWith("A run is planned for "));
        verify(controller.quitQuestion.endsWith(". Quit anyway?"));
        compare(findChild(window.quitPlanConfirmation.contentItem, "quitPlanText").text,
                "Parlane will ask about it when it next opens.");
        mouseClick(findChild(window.quitPlanConfirmation.contentItem, "keepOpen"));
        tryVerify(() => !window.quitPlanConfirmation.visible);
        compare(Fixture.quits, 0);
        window.close();
        verify(window.visible);
        tryVerify(() => window.quitPlanConfirmation.opened);
        mouseClick(findChild(window.quitPlanConfirmation.contentItem, "quitPlanAnyway"));
        compare(Fixture.quits, 1);
        // Quitting keeps the plan: it is there for the next start.
        verify(Fixture.model.plan.waiting);
        controller.cancelPlan();
    }

    // A plan kept from a session that ended before its time: start-up asks before it starts, and an edit of
    // what it froze asks whether to change it.
    function test_a_late_plan_and_an_edit_ask_first() {
        Fixture.setUp({ picks: ["c-ana"], bootstrap: false });
        const plan = { planFormat: 1, runName: "Picnic invitation", listId: "g-book", listName: "Book Club",
                       message: Fixture.model.composer.template, channel: "+15559876543", startsAt: "2025-03-09T10:00:00Z",
                       people: [{ name: "Ana Souza", phone: "+15551230001", text: "Hi Ana" }] };
        verify(Fixture.writeHomeFile("share/Parlane/plan.json", JSON.stringify(plan)) !== "");
        const window = createTemporaryObject(mainWindow, testCase, { model: Fixture.model });
        verify(window);
        window.requestActivate();
        tryVerify(() => window.active);
        Fixture.model.bootstrap();
        verify(Fixture.advanceUntil(() => Fixture.model.bootstrapped, 60000));
        const controller = Fixture.model.runController;
        tryVerify(() => window.lateStart.opened);
        compare(findChild(window.lateStart.contentItem, "lateStartTitle").text,
                "This run was to start at 11:00. Start it now?");
        compare(Fixture.model.plan.runName, "Picnic invitation");
        verify(!Fixture.runner.isActive);
        tryVerify(() => Fixture.saveWindow(window, "plan-late"));
        mouseClick(findChild(window.lateStart.contentItem, "lateNotNow"));
        tryVerify(() => !window.lateStart.visible);
        verify(Fixture.model.plan.waiting);
        verify(!Fixture.runner.isActive);

        Fixture.model.recipients.selectList("g-family");
        tryVerify(() => window.changePlan.opened);
        verify(findChild(window.changePlan.contentItem, "changePlanText").text.startsWith(
                   "This list and message are planned to go out on Sunday 9 March at 11:00."));
        tryVerify(() => Fixture.saveWindow(window, "plan-change"));
        mouseClick(findChild(window.changePlan.contentItem, "keepPlan"));
        tryVerify(() => !window.changePlan.visible);
        verify(Fixture.model.plan.waiting);
        compare(Fixture.model.settings.config.selectedListId, "g-book");
        controller.cancelPlan();
        verify(!Fixture.model.plan.waiting);
    }

    function test_quitting_between_runs_asks_nothing() {
        const window = open({});
        press(window, Qt.Key_Q, Qt.ControlModifier);
        compare(Fixture.quits, 1);
        verify(!window.quitConfirmation.visible);
    }

    function within(item, container, name) {
        const p = item.mapToItem(container, 0, 0);
        verify(p.x >= 0 && p.x + item.width <= container.width + 0.5, name + " cut: x " + p.x + " w " + item.width
               + " in " + container.width);
        verify(p.y >= 0 && p.y + item.height <= container.height + 0.5, name + " cut vertically");
    }

    // At the default size a run fits the compose pane: the editor and the activity list make room for the
    // progress before anything scrolls.
    function test_a_run_fits_the_default_window() {
        const window = open({ picks: ["c-ana", "c-ben", "c-chloe", "c-eva"], sentBefore: false,
                              template: "Hi {first_name}! Book club is at mine on Thursday.{custom_note}" });
        compare(window.width, 1240);
        compare(window.height, 740);
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 900000, 500));
        // A second run under the same name, with the first one's activity above it.
        Fixture.model.recipients.setSelected("c-farah", true);
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.hasCurrent || Fixture.runner.logCount === 5, 60000, 100));
        waitForRendering(window.contentItem);
        const scroller = window.content.compose.scroller;
        verify(scroller.contentHeight <= scroller.height + 0.5, scroller.contentHeight + " in " + scroller.height);
        verify(window.content.compose.editor.height >= 100);
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 300000));
    }

    function test_the_smallest_and_the_largest_window_data() {
        return [
            { tag: "smallest", width: 960, height: 580 },
            { tag: "largest", width: 1920, height: 1200 },
        ];
    }

    function test_the_smallest_and_the_largest_window(data) {
        const window = open({ picks: ["c-ana", "c-ben"], template: "Hi {first_name}! Book club is at mine on Thursday.{custom_note}" });
        // A run's activity, so the compose pane holds all it can.
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 900000, 500));
        window.width = data.width;
        window.height = data.height;
        waitForRendering(window.contentItem);
        const detail = window.content.detail;
        const bar = detail.filterBar;
        for (const b of [bar.selectButton, bar.clearButton, bar.showControl, bar.searchField])
            within(b, detail, b.text || "control");
        verify(bar.selectButton.implicitWidth <= bar.selectButton.width + 0.5);
        verify(bar.clearButton.implicitWidth <= bar.clearButton.width + 0.5);
        // The placeholder fits its field.
        const field = bar.searchField.field;
        verify(field.width >= field.contentWidth + 1 || field.width >= 90, "search field " + field.width);
        // The people get the room: at the smallest size the list still shows a screenful of them.
        const people = detail.recipientsPane.list;
        if (data.tag === "smallest") {
            verify(people.width >= 420, "people list " + people.width + " wide");
            let whole = 0;
            for (let i = 0; i < people.count; ++i) {
                const row = people.itemAtIndex(i);
                if (row && row.y + row.height <= people.contentY + people.height)
                    ++whole;
            }
            verify(whole >= 4, whole + " people shown whole");
        }
        // The compose pane scrolls when it is taller than the window, and everything in it can be reached.
        const compose = window.content.compose;
        const scroller = compose.scroller;
        if (data.tag === "smallest") {
            verify(scroller.contentHeight > scroller.height);
            verify(scroller.ScrollBar.vertical.visible);
        }
        const activity = findChild(compose, "activityList");
        verify(activity.height >= 120);
        scroller.contentY = scroller.contentHeight - scroller.height;
        waitForRendering(window.contentItem);
        const bottom = activity.mapToItem(compose, 0, activity.height).y;
        verify(bottom <= compose.height + 0.5, "activity cut at " + bottom + " of " + compose.height);
        scroller.contentY = 0;
        waitForRendering(window.contentItem);
        tryVerify(() => Fixture.saveWindow(window, "window-" + data.tag));
    }
}
