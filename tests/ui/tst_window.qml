import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest
import "Run.js" as Run

// The main window's content against a real model: sidebar, filter bar, status line, placeholders,
// banners and the order of the sheets.
TestCase {
    id: testCase
    name: "MainWindow"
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

    function show(options) {
        Fixture.setUp(options || {});
        const view = createTemporaryObject(contentView, testCase);
        verify(view);
        waitForRendering(view);
        return view;
    }

    function shot(view, name) {
        waitForRendering(view);
        grabImage(view).save(Fixture.shotPath(name));
    }

    function sidebarRows(view) {
        const list = view.sidebar.list;
        const rows = [];
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i);
            rows.push(item.name + "|" + item.listCount + "|" + item.symbol);
        }
        return rows;
    }

    function test_first_look() {
        const view = show({ picks: ["c-ana", "c-ben"],
                            template: "Hi {first_name}! Book club is at mine on Thursday.{custom_note}",
                            notes: { "c-ana": "Bring the Murakami" } });
        compare(view.windowTitle, "Book Club");
        compare(view.sidebar.width, 230);
        compare(view.compose.width, 340);
        compare(view.detail.width, testCase.width - 230 - 1 - 1 - 340);
        shot(view, "main-book-club");
    }

    function test_sidebar_rows_data() {
        return [
            { tag: "groups", options: {}, rows: ["All Contacts|9|person.2", "Book Club|8|person.3", "Choir|0|person.3",
                                                 "Elm Street Neighbourhood Association Committee|2|person.3", "Family|3|person.3"],
              selected: 1 },
            { tag: "no groups", options: { groups: false, list: "" }, rows: ["All Contacts|9|person.2"], selected: 0 },
        ];
    }

    function test_sidebar_rows(data) {
        const view = show(data.options);
        compare(sidebarRows(view), data.rows);
        compare(view.sidebar.list.currentIndex, data.selected);
        if (data.tag === "no groups")
            shot(view, "main-no-groups");
    }

    function test_choosing_a_list() {
        const view = show({});
        const family = view.sidebar.list.itemAtIndex(4);
        mouseClick(family);
        compare(Fixture.model.settings.config.selectedListId, "g-family");
        compare(view.sidebar.list.currentIndex, 4);
        compare(view.windowTitle, "Family");
        tryCompare(view.detail.recipientsPane.rows, "count", 3);
    }

    function test_run_locks_sidebar_and_filter_bar() {
        const view = show({ picks: ["c-ana", "c-ben"] });
        Fixture.neverSettle("+15551230001");
        verify(Run.start(Fixture));
        verify(!view.sidebar.enabled);
        verify(!view.detail.filterBar.enabled);
        // Clicks go nowhere: the list, the filter and the checks stay as they were.
        mouseClick(view.sidebar.list.itemAtIndex(4));
        mouseClick(view.detail.filterBar.clearButton);
        mouseClick(view.detail.filterBar.showControl, 110, 10);
        compare(Fixture.model.settings.config.selectedListId, "g-book");
        compare(Fixture.model.recipients.selectionCount, 2);
        compare(Fixture.model.recipients.selectedOnly, false);
        shot(view, "main-run-locked");
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 120000));
        verify(view.sidebar.enabled);
        verify(view.detail.filterBar.enabled);
    }

    function test_filter_button_titles_data() {
        return [
            { tag: "nothing filtered", search: "", selected: false, select: "Select All", clear: "Clear All" },
            { tag: "search typed", search: "an", selected: false, select: "Select Shown", clear: "Clear Shown" },
            { tag: "selected only", search: "", selected: true, select: "Select Shown", clear: "Clear Shown" },
            { tag: "both", search: "an", selected: true, select: "Select Shown", clear: "Clear Shown" },
        ];
    }

    function test_filter_button_titles(data) {
        const view = show({ picks: ["c-ana"] });
        const bar = view.detail.filterBar;
        if (data.selected)
            mouseClick(bar.showControl, 110, 10);
        compare(Fixture.model.recipients.selectedOnly, data.selected);
        if (data.search !== "") {
            mouseClick(bar.searchField.field);
            for (const ch of data.search)
                keyClick(ch);
        }
        compare(Fixture.model.recipients.searchText, data.search);
        compare(bar.selectButton.text, data.select);
        compare(bar.clearButton.text, data.clear);
    }

    function test_filter_buttons_act_on_the_shown_people() {
        const view = show({ picks: ["c-farah"] });
        const bar = view.detail.filterBar;
        mouseClick(bar.searchField.field);
        keyClick("a");
        keyClick("n"); // Ana Souza, Dan Wu (no number), Chloe Martin
        mouseClick(bar.selectButton);
        // Only usable, not yet sent people among those shown; Farah stays checked though hidden.
        compare(Fixture.model.recipients.isSelected("c-ana"), true);
        compare(Fixture.model.recipients.isSelected("c-farah"), true);
        compare(Fixture.model.recipients.isSelected("c-dan"), false);
        mouseClick(bar.clearButton);
        compare(Fixture.model.recipients.isSelected("c-ana"), false);
        compare(Fixture.model.recipients.isSelected("c-farah"), true);
    }

    function test_search_clear_button() {
        const view = show({});
        const search = view.detail.filterBar.searchField;
        const clear = findChild(search, "clearSearch");
        verify(!clear.visible);
        mouseClick(search.field);
        keyClick("b");
        verify(clear.visible);
        keyClick("e");
        compare(view.detail.recipientsPane.rows.count, 1);
        shot(view, "main-search");
        mouseClick(clear);
        compare(Fixture.model.recipients.searchText, "");
        compare(search.field.text, "");
        verify(!clear.visible);
        compare(view.detail.recipientsPane.rows.count, 8);
    }

    function test_placeholders_data() {
        return [
            { tag: "contacts denied", options: { contactsAllowed: false }, shown: "noContactsState" },
            { tag: "no list", options: { noList: true }, shown: "chooseListState" },
            { tag: "empty list", options: { list: "g-empty" }, shown: "nobodyInListState" },
            { tag: "search finds nobody", options: {}, search: "zzz", shown: "noMatchesState" },
            { tag: "selected, nobody checked", options: {}, selectedOnly: true, shown: "nobodySelectedState" },
            { tag: "selected and searched", options: { picks: ["c-ana"] }, selectedOnly: true, search: "ben",
              shown: "noMatchesState" },
        ];
    }

    function test_placeholders(data) {
        const view = show(data.options);
        if (data.selectedOnly)
            Fixture.model.recipients.selectedOnly = true;
        if (data.search)
            Fixture.model.recipients.searchText = data.search;
        for (const name of ["noContactsState", "chooseListState", "nobodyInListState", "nobodySelectedState",
                            "noMatchesState"]) {
            const item = findChild(view, name);
            verify(item, name);
            compare(item.visible, name === data.shown, name);
        }
        // Without Contacts or without a list there is no filter bar; the list itself then shows nothing.
        const listShown = data.options.contactsAllowed !== false && !data.options.noList;
        compare(view.detail.filterBar.visible, listShown);
        compare(view.detail.recipientsPane.list.visible, false);
        if (data.tag === "contacts denied") {
            // Both strips need Contacts.
            verify(!findChild(view, "accessStrip").visible);
            verify(!findChild(view, "senderStrip").visible);
            mouseClick(findChild(findChild(view, "noContactsState"), "emptyStateButton"));
            // The older form of the address off a Mac and before macOS 13, the newer one from 13 on.
            compare(Fixture.openedUrls.length, 1);
            verify(/^x-apple\.systempreferences:com\.apple\.(preference\.security|settings\.PrivacySecurity\.extension)\?Privacy_Contacts$/
                       .test(String(Fixture.openedUrls[0])), String(Fixture.openedUrls[0]));
        }
        shot(view, "placeholder-" + data.tag.replace(/[ ,]+/g, "-"));
    }

    function test_banners_data() {
        return [
            { tag: "no history access", options: { history: false, skipHelp: true }, access: true, sender: false },
            { tag: "no sending number", options: { sender: "", skipSetup: true }, access: false, sender: true },
            { tag: "all well", options: {}, access: false, sender: false },
        ];
    }

    function test_banners(data) {
        const view = show(data.options);
        if (data.options.skipHelp)
            Fixture.model.firstStart.skippedFDAHelp = true;
        if (data.options.skipSetup)
            Fixture.model.firstStart.skippedSenderSetup = true;
        const access = findChild(view, "accessStrip");
        const sender = findChild(view, "senderStrip");
        compare(access.visible, data.access);
        compare(sender.visible, data.sender);
        shot(view, "banner-" + data.tag.replace(/ /g, "-"));
        if (data.access) {
            verify(!view.accessHelpSheet.opened);
            mouseClick(findChild(access, "bannerButton"));
            compare(Fixture.model.firstStart.showingFDAHelp, true);
            tryVerify(() => view.accessHelpSheet.opened);
        }
        if (data.sender) {
            mouseClick(findChild(sender, "bannerButton"));
            compare(Fixture.settingsRaised, 1);
            // Once a number is chosen the strip goes and gives its space back to the heading.
            const line = findChild(view, "statusLine");
            const before = line.mapToItem(view.detail, 0, 0).y;
            Fixture.model.recipients.chooseSenderNumber("+15559876543");
            tryVerify(() => !sender.visible);
            tryVerify(() => line.mapToItem(view.detail, 0, 0).y < before - 20);
        }
    }

    function test_status_line_data() {
        return [
            { tag: "no list", options: { noList: true }, line: "" },
            { tag: "empty list", options: { list: "g-empty" }, line: "" },
            { tag: "with attention", options: { picks: ["c-ana", "c-ben"] }, line: "2 of 8 selected \u00b7 4 need attention" },
            { tag: "nobody needs attention", options: { list: "g-family" }, line: "0 of 3 selected" },
        ];
    }

    function test_status_line(data) {
        const view = show(data.options);
        compare(view.statusLine, data.line);
        compare(findChild(view, "statusLine").text, data.line);
    }

    function test_status_line_counts_hidden_checks() {
        const view = show({ picks: ["c-ana", "c-ben"] });
        Fixture.model.recipients.searchText = "ben";
        compare(view.statusLine, "2 of 8 selected \u00b7 4 need attention");
    }

    function test_sheets_in_order_data() {
        return [
            // Terms first: neither the help nor the setup comes while they are not accepted.
            { tag: "terms", options: { terms: false, history: false, sender: "" }, open: "termsSheet" },
            { tag: "access help", options: { history: false, sender: "" }, open: "accessHelpSheet" },
            { tag: "sender setup", options: { sender: "" }, open: "senderSetupSheet" },
            { tag: "nothing", options: {}, open: "" },
        ];
    }

    function test_sheets_in_order(data) {
        const view = show(data.options);
        for (const name of ["confirmSheet", "termsSheet", "accessHelpSheet", "senderSetupSheet"])
            tryCompare(view[name], "opened", name === data.open, 1000, name);
        shot(view, "sheet-order-" + data.tag.replace(/ /g, "-"));
    }

    function test_access_help_dismissal() {
        const view = show({ history: false });
        tryVerify(() => view.accessHelpSheet.opened);
        // "Not Now": the help goes, the red strip stays, and its button brings the help back.
        Fixture.model.firstStart.skippedFDAHelp = true;
        tryVerify(() => !view.accessHelpSheet.visible);
        verify(findChild(view, "accessStrip").visible);
        mouseClick(findChild(findChild(view, "accessStrip"), "bannerButton"));
        tryVerify(() => view.accessHelpSheet.opened);
        // Escape dismisses it: only showingFDAHelp goes back to false.
        keyClick(Qt.Key_Escape);
        tryVerify(() => !view.accessHelpSheet.visible);
        compare(Fixture.model.firstStart.showingFDAHelp, false);
        compare(Fixture.model.firstStart.skippedFDAHelp, true);
    }

    function test_setup_sheet_waits_for_history() {
        const view = show({ history: false, sender: "" });
        Fixture.model.firstStart.skippedFDAHelp = true;
        tryVerify(() => !view.accessHelpSheet.visible);
        verify(!view.senderSetupSheet.visible);
        verify(!findChild(view, "senderStrip").visible);
    }

    function test_coming_back_with_access_granted() {
        const view = show({ history: false, sender: "" });
        tryVerify(() => view.accessHelpSheet.opened);
        // Coming back without access changes nothing.
        view.applicationBecameActive();
        verify(!Fixture.model.history.readable);
        // With access granted meanwhile: the help goes and the setup comes.
        Fixture.grantHistoryAccess();
        view.applicationBecameActive();
        tryVerify(() => Fixture.model.history.readable);
        tryVerify(() => !view.accessHelpSheet.visible);
        tryVerify(() => view.senderSetupSheet.opened);
        verify(!findChild(view, "accessStrip").visible);
        shot(view, "sheet-sender-setup-after-access");
    }

    // Before texting again someone who opted out: Cancel is the sheet's default, so Escape and Return both
    // leave them opted out, as Cancel does; only Allow Again lets them be texted.
    function test_allow_again_sheet_data() {
        return [
            { tag: "Escape", key: Qt.Key_Escape, button: "", allowed: false },
            { tag: "Return", key: Qt.Key_Return, button: "", allowed: false },
            { tag: "Cancel", key: 0, button: "cancelAllow", allowed: false },
            { tag: "Allow Again", key: 0, button: "confirmAllow", allowed: true },
        ];
    }

    function test_allow_again_sheet(data) {
        const view = show({ optedOut: ["c-ana"] });
        const replies = Fixture.model.replies;
        replies.askToAllowAgain("+15551230001");
        tryVerify(() => view.allowAgainSheet.opened);
        compare(findChild(view.allowAgainSheet.contentItem, "allowTitle").text, "Allow Ana Souza again?");
        if (data.key)
            keyClick(data.key);
        else
            mouseClick(findChild(view.allowAgainSheet.contentItem, data.button));
        tryVerify(() => !view.allowAgainSheet.visible);
        compare(replies.askingToAllow, false);
        // Only someone still opted out is asked about.
        replies.askToAllowAgain("+15551230001");
        compare(replies.askingToAllow, !data.allowed);
    }

    function test_confirm_sheet_follows_confirming_run() {
        const view = show({ picks: ["c-ana"] });
        Fixture.model.runController.confirmingRun = true;
        tryVerify(() => view.confirmSheet.opened);
        shot(view, "sheet-confirm-attached");
        keyClick(Qt.Key_Escape);
        tryVerify(() => !view.confirmSheet.visible);
        compare(Fixture.model.runController.confirmingRun, false);
    }
}
