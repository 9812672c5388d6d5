import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import Parlane.App
import ParlaneTest
import "Run.js" as Run

// The application window: its menus, their shortcuts, the Help pages, the settings window and the alert.
TestCase {
    id: testCase
    name: "Menus"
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
        return window;
    }

    function menu(window, title) {
        const bar = window.menuBar;
        for (let i = 0; i < bar.count; ++i) {
            if (bar.menuAt(i).title.replace("&", "") === title)
                return bar.menuAt(i);
        }
        fail("no menu " + title);
    }

    function entries(m) {
        const out = [];
        for (let i = 0; i < m.count; ++i) {
            const item = m.itemAt(i);
            out.push(item instanceof MenuSeparator ? "-" : item.text + (item.action && item.action.shortcut
                                                                         ? " [" + item.action.shortcut + "]" : ""));
        }
        return out;
    }

    function press(window, key, modifiers) {
        Fixture.keyClick(window, key, modifiers || 0);
    }

    function test_window() {
        const window = open({ picks: ["c-ana", "c-ben"] });
        compare(window.title, "Book Club");
        compare(window.width, 1240);
        compare(window.height, 740);
        compare(window.minimumWidth, 960);
        compare(window.minimumHeight, 580);
        tryVerify(() => Fixture.saveWindow(window, "window-main"));
        Fixture.model.recipients.selectList("");
        compare(window.title, "Parlane");
    }

    function test_menus() {
        const window = open({});
        compare(entries(menu(window, "People")), ["Select All [Shift+Ctrl+A]", "Clear Selection [Shift+Ctrl+D]", "-",
                                                   "Reload from Contacts [Ctrl+R]", "-", "Send\u2026 [Ctrl+Return]"]);
        compare(entries(menu(window, "Help")), ["Terms of Use", "Pacing and Safeguards"]);
        compare(entries(menu(window, "Window")), ["Runs [Shift+Ctrl+R]"]);
        // No second main window can be opened.
        for (const entry of entries(menu(window, "File")))
            verify(!/new|window/i.test(entry), entry);
        verify(entries(menu(window, "File"))[0].startsWith("Settings\u2026"));
        verify(entries(menu(window, "File")).includes("Add Spreadsheet\u2026 [Ctrl+O]"));
    }

    function test_help_pages() {
        const window = open({});
        const help = menu(window, "Help");
        help.itemAt(0).action.trigger();
        help.itemAt(1).action.trigger();
        compare(Fixture.openedUrls, [SitePages.terms, SitePages.safeguards]);
        verify(Fixture.openedUrls[0].endsWith("/terms"));
        verify(Fixture.openedUrls[1].endsWith("/safeguards"));
    }

    function test_selection_shortcuts() {
        const window = open({ picks: ["c-ana"] });
        press(window, Qt.Key_A, Qt.ShiftModifier | Qt.ControlModifier);
        // Everyone who can be texted and was not texted yet under this run name.
        compare(Fixture.model.recipients.selectionCount, 4);
        verify(!Fixture.model.recipients.isSelected("c-eva"));
        press(window, Qt.Key_D, Qt.ShiftModifier | Qt.ControlModifier);
        compare(Fixture.model.recipients.selectionCount, 0);
    }

    function test_runs_shortcut() {
        const window = open({});
        verify(!window.content.runs.shown);
        press(window, Qt.Key_R, Qt.ShiftModifier | Qt.ControlModifier);
        verify(window.content.runs.shown);
        verify(window.content.runsView.visible);
    }

    function test_reload_shortcut() {
        const window = open({});
        const people = window.content.detail.recipientsPane.rows;
        compare(people.peopleCount, 8);
        Fixture.addContact("c-nia", "Nia", "Lee", "+15551239999", "g-book");
        press(window, Qt.Key_R, Qt.ControlModifier);
        tryCompare(people, "peopleCount", 9);
    }

    function test_send_shortcut_data() {
        return [
            { tag: "ready", options: { picks: ["c-ana"] }, confirming: true, alert: "" },
            { tag: "no sending number", options: { picks: ["c-ana"], sender: "" }, confirming: false,
              alert: "Choose the number you send from." },
            { tag: "terms not accepted", options: { picks: ["c-ana"], terms: false }, confirming: false, alert: "" },
        ];
    }

    function test_send_shortcut(data) {
        const window = open(data.options);
        // The key goes to the window even while a sheet covers it (the terms sheet, here).
        press(window, Qt.Key_Return, Qt.ControlModifier);
        Fixture.advance(100);
        compare(Fixture.model.runController.confirmingRun, data.confirming);
        compare(Fixture.model.alert, data.alert);
    }

    function test_send_shortcut_from_the_editor() {
        const window = open({ picks: ["c-ana"], template: "Hi {first_name}" });
        const editor = window.content.compose.editor;
        editor.forceActiveFocus();
        editor.cursorPosition = editor.length;
        press(window, Qt.Key_Return, Qt.ControlModifier);
        Fixture.advance(100);
        verify(Fixture.model.runController.confirmingRun);
        compare(Fixture.model.composer.template, "Hi {first_name}");
    }

    function test_shortcuts_during_a_run() {
        const window = open({ picks: ["c-ana", "c-ben"] });
        Fixture.neverSettle("+15551230001");
        verify(Run.start(Fixture));
        press(window, Qt.Key_A, Qt.ShiftModifier | Qt.ControlModifier);
        press(window, Qt.Key_D, Qt.ShiftModifier | Qt.ControlModifier);
        compare(Fixture.model.recipients.selectionCount, 2);
        press(window, Qt.Key_Return, Qt.ControlModifier);
        Fixture.advance(100);
        verify(!Fixture.model.runController.confirmingRun);
        tryVerify(() => Fixture.saveWindow(window, "window-running"));
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 300000));
    }

    function test_ctrl_return_resumes_a_paused_run() {
        const window = open({ picks: ["c-ana", "c-ben"] });
        const c = Fixture.model.settings.config;
        c.maxFailures = 1;
        Fixture.model.settings.config = c;
        Fixture.refuseNextSends(1, "Messages got an error: Can\u2019t get participant. (-1728)");
        verify(Run.start(Fixture));
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.paused, 120000));
        tryVerify(() => Fixture.saveWindow(window, "window-paused"));
        press(window, Qt.Key_Return, Qt.ControlModifier);
        compare(Fixture.runner.state, Runner.State.running);
        Fixture.runner.stop();
        verify(Fixture.advanceUntil(() => !Fixture.runner.isActive, 300000));
    }

    // The model's alert: shown whenever the model has one, the window's first frame included, and cleared by
    // any way of dismissing it.
    function test_alert() {
        Fixture.setUp({});
        Fixture.model.alert = "Parlane couldn't read its settings file.";
        const window = createTemporaryObject(mainWindow, testCase, { model: Fixture.model });
        window.requestActivate();
        tryVerify(() => window.active);
        // Once the window has the keyboard, the alert that came up with it holds it.
        tryVerify(() => window.activeFocusItem !== null);
        tryVerify(() => window.alert.opened);
        compare(window.alert.title, "Parlane");
        compare(findChild(window.alert.contentItem, "alertText").text, "Parlane couldn't read its settings file.");
        tryVerify(() => Fixture.saveWindow(window, "alert"));
        mouseClick(findChild(window.alert.contentItem, "alertOK"));
        tryVerify(() => !window.alert.visible);
        compare(Fixture.model.hasAlert, false);
        for (const key of [Qt.Key_Escape, Qt.Key_Return]) {
            Fixture.model.alert = "Couldn't read that list: The group could not be read.";
            tryVerify(() => window.alert.opened);
            press(window, key);
            tryVerify(() => !window.alert.visible);
            compare(Fixture.model.hasAlert, false);
        }
    }

    function test_settings_window() {
        const window = open({});
        verify(!window.settingsWindow.visible);
        press(window, Qt.Key_Comma, Qt.ControlModifier);
        tryVerify(() => window.settingsWindow.visible);
        compare(window.settingsWindow.width, 500);
        tryVerify(() => Fixture.saveWindow(window.settingsWindow, "window-settings"));
        window.settingsWindow.close();
        // The model's request (the banner's "Open Settings") reaches the window through the application.
        ParlaneApp.settingsWindowRequested();
        tryVerify(() => window.settingsWindow.visible);
        window.settingsWindow.close();
    }
}
