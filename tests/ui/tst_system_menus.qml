import QtQuick
import QtQuick.Controls
import QtTest
import Qt.labs.platform as Platform
import Parlane
import Parlane.App
import ParlaneTest
import "Run.js" as Run

// Where the menus live: in the window here, in the system's menu bar on a Mac. The Mac's bar is built here
// as well (without a native bar to show it in) and must offer what the window's offers, plus About, with the
// same keys and the same effects.
TestCase {
    id: testCase
    name: "SystemMenus"
    when: windowShown

    Component {
        id: mainWindow
        Main { }
    }

    function open(options, systemMenuBar) {
        Fixture.setUp(options || {});
        const properties = { model: Fixture.model };
        if (systemMenuBar !== undefined)
            properties.systemMenuBar = systemMenuBar;
        const window = createTemporaryObject(mainWindow, testCase, properties);
        verify(window);
        window.requestActivate();
        tryVerify(() => window.active);
        return window;
    }

    // Each menu as "Title: item [keys], …, -" for separators, from either kind of bar.
    function windowEntries(bar) {
        const out = [];
        for (let i = 0; i < bar.count; ++i) {
            const m = bar.menuAt(i);
            const items = [];
            for (let j = 0; j < m.count; ++j) {
                const item = m.itemAt(j);
                items.push(item instanceof MenuSeparator ? "-" : item.text + (item.action && item.action.shortcut
                                                                              ? " [" + item.action.shortcut + "]" : ""));
            }
            out.push(m.title.replace("&", "") + ": " + items.join(", "));
        }
        return out;
    }

    // A QML list property as an array.
    function listOf(l) {
        const out = [];
        for (let i = 0; i < l.length; ++i)
            out.push(l[i]);
        return out;
    }

    function systemEntries(bar, leaveOut) {
        const out = [];
        for (const m of listOf(bar.menus)) {
            const items = [];
            for (const item of listOf(m.items)) {
                if (leaveOut.indexOf(item.text) >= 0)
                    continue;
                items.push(item.separator ? "-" : item.text + (item.shortcut ? " [" + item.shortcut + "]" : ""));
            }
            out.push(m.title + ": " + items.join(", "));
        }
        return out;
    }

    function systemItem(window, text) {
        for (const m of listOf(window.systemMenus.object.menus)) {
            for (const item of listOf(m.items)) {
                if (item.text === text)
                    return item;
            }
        }
        fail("no item " + text);
    }

    function test_the_application_decides() {
        const window = open({});
        compare(window.systemMenuBar, ParlaneApp.systemMenuBar);
        // Here, Linux: the bar is drawn in the window and there is no system bar.
        compare(ParlaneApp.systemMenuBar, false);
        verify(window.menuBar);
        compare(window.menuBar, window.windowMenuBar);
        compare(window.systemMenus.object, null);
    }

    function test_the_system_bar_offers_what_the_window_bar_does() {
        const drawn = open({});
        const inWindow = windowEntries(drawn.menuBar);
        drawn.destroy();
        wait(0);
        const window = open({}, true);
        compare(window.menuBar, null);
        const bar = window.systemMenus.object;
        verify(bar);
        compare(systemEntries(bar, ["About Parlane"]), inWindow);
        compare(systemEntries(bar, []).pop(), "Help: Terms of Use, Pacing and Safeguards, About Parlane");
    }

    // macOS moves these three into the application menu by their roles; every other item keeps its place.
    function test_the_application_menu_roles() {
        const window = open({}, true);
        const roles = {};
        for (const m of listOf(window.systemMenus.object.menus)) {
            for (const item of listOf(m.items)) {
                if (!item.separator)
                    roles[item.text] = item.role;
            }
        }
        compare(roles["About Parlane"], Platform.MenuItem.AboutRole);
        compare(roles["Settings\u2026"], Platform.MenuItem.PreferencesRole);
        compare(roles["Quit Parlane"], Platform.MenuItem.QuitRole);
        for (const text of ["Add Spreadsheet\u2026", "Select All", "Clear Selection", "Reload from Contacts", "Send\u2026", "Runs", "Terms of Use",
                            "Pacing and Safeguards"])
            compare(roles[text], Platform.MenuItem.TextHeuristicRole, text);
    }

    SignalSpy {
        id: aboutSpy
        target: ParlaneApp
        signalName: "aboutPanelRequested"
    }

    function test_items_do_what_the_window_bar_does_data() {
        return [
            { tag: "Select All", item: "Select All", picks: ["c-ana"],
              check: w => Fixture.model.recipients.selectionCount === 4 },
            { tag: "Clear Selection", item: "Clear Selection", picks: ["c-ana", "c-ben"],
              check: w => Fixture.model.recipients.selectionCount === 0 },
            { tag: "Send", item: "Send\u2026", picks: ["c-ana"],
              check: w => Fixture.model.runController.confirmingRun },
            { tag: "Settings", item: "Settings\u2026", picks: [], check: w => w.settingsWindow.visible },
            { tag: "Quit", item: "Quit Parlane", picks: [], check: w => Fixture.quits === 1 },
            { tag: "Terms of Use", item: "Terms of Use", picks: [],
              check: w => Fixture.openedUrls.length === 1 && Fixture.openedUrls[0] === SitePages.terms },
            { tag: "Pacing and Safeguards", item: "Pacing and Safeguards", picks: [],
              check: w => Fixture.openedUrls.length === 1 && Fixture.openedUrls[0] === SitePages.safeguards },
            { tag: "About", item: "About Parlane", picks: [], check: w => aboutSpy.count === 1 },
            { tag: "Runs", item: "Runs", picks: [], check: w => w.content.runs.shown },
        ];
    }

    function test_items_do_what_the_window_bar_does(data) {
        const window = open({ picks: data.picks }, true);
        aboutSpy.clear();
        systemItem(window, data.item).triggered();
        Fixture.advance(100);
        tryVerify(() => data.check(window), 5000, data.item);
        window.settingsWindow.close();
    }

    function test_reload_from_contacts() {
        const window = open({}, true);
        const people = window.content.detail.recipientsPane.rows;
        compare(people.peopleCount, 8);
        Fixture.addContact("c-nia", "Nia", "Lee", "+15551239999", "g-book");
        systemItem(window, "Reload from Contacts").triggered();
        tryCompare(people, "peopleCount", 9);
    }

    function test_quit_during_a_run_asks_first() {
        const window = open({ picks: ["c-ana", "c-ben"] }, true);
        Fixture.neverSettle("+15551230001");
        verify(Run.start(Fixture));
        systemItem(window, "Quit Parlane").triggered();
        tryVerify(() => window.quitConfirmation.opened);
        compare(Fixture.quits, 0);
        window.quitConfirmation.close();
        // And the Send keys resume a paused run, as in the window's bar.
        Fixture.runner.pauseRun();
        tryCompare(Fixture.runner, "state", Runner.State.paused);
        systemItem(window, "Send\u2026").triggered();
        compare(Fixture.runner.state, Runner.State.running);
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 300000));
    }
}
