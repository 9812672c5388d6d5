import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest
import "FocusRings.js" as FocusRings

// The settings window against a real model: the numbers found in the fixture history, the pacing fields,
// the test send, and what a run disables.
TestCase {
    id: testCase
    name: "SettingsView"
    width: 560
    height: 760
    when: windowShown

    Component {
        id: settingsWindow
        Rectangle {
            property alias view: view
            color: Theme.windowBackground
            width: 500
            height: view.implicitHeight
            SettingsView {
                id: view
                anchors.fill: parent
                settings: Fixture.model.settings
                recipients: Fixture.model.recipients
                history: Fixture.model.history
                testSend: Fixture.model.testSend
                runner: Fixture.runner
            }
        }
    }

    function open(options) {
        Fixture.setUp(options);
        const w = createTemporaryObject(settingsWindow, testCase.parent);
        verify(w);
        return w;
    }

    function entryTexts(w) {
        return findChild(w, "sendFrom").model.map(e => e.text);
    }

    function setConfig(name, value) {
        const c = Fixture.model.settings.config;
        c[name] = value;
        Fixture.model.settings.config = c;
    }

    function startRun() {
        Fixture.model.runController.requestSend();
        tryCompare(Fixture.model.runController, "confirmingRun", true);
        Fixture.model.runController.confirmSend();
        verify(Fixture.runner.isActive);
    }

    function test_picker_lists_the_numbers_found() {
        const w = open({});
        const numbers = Fixture.model.history.numbers;
        verify(numbers.length >= 2);
        // With a number chosen there is no "Choose a number" to click by mistake.
        const expected = [];
        for (const n of numbers)
            expected.push(SheetTexts.displayPhone(n.number) + (n.count >= 1 ? "  (" + n.count + " messages)" : ""));
        compare(entryTexts(w), expected);
        compare(numbers[0].number, "+15559876543");
        verify(expected[0].startsWith("(555) 987-6543  ("), expected[0]);
        const combo = findChild(w, "sendFrom");
        compare(combo.currentText, expected[0]);
        compare(findChild(w, "noNumberNotice").visible, false);
        grabImage(w).save(Fixture.shotPath("settings"));
    }

    function test_chosen_number_not_found_stays_selected() {
        const w = open({ sender: "+15557654321" });
        const texts = entryTexts(w);
        compare(texts[texts.length - 1], "(555) 765-4321  (not found on this Mac)");
        compare(findChild(w, "sendFrom").currentIndex, texts.length - 1);
        compare(Fixture.model.settings.config.senderNumber, "+15557654321");
    }

    function test_no_numbers_and_none_chosen() {
        const w = open({ history: false, sender: "" });
        compare(entryTexts(w), ["Choose a number"]);
        compare(findChild(w, "sendFrom").currentText, "Choose a number");
        compare(findChild(w, "noNumberNotice").visible, true);
        grabImage(w).save(Fixture.shotPath("settings-no-numbers"));
    }

    function test_choosing_a_number_reanalyses_the_list() {
        const w = open({});
        const combo = findChild(w, "sendFrom");
        const before = Fixture.model.recipients.needsAttention;
        const other = Fixture.model.history.numbers.findIndex(n => n.number === "+15550104477");
        verify(other >= 0);
        combo.activated(other);
        compare(Fixture.model.settings.config.senderNumber, "+15550104477");
        compare(combo.currentIndex, other);
        // Ana's and Farah's conversations are on the main line, Ben's on the other: the line notices move.
        tryVerify(() => Fixture.model.recipients.needsAttention !== before, 5000, "needs attention stayed " + before);
        // No entry of the picker clears the sending number.
        for (let i = 0; i < combo.count; ++i) {
            combo.activated(i);
            verify(Fixture.model.settings.config.senderNumber !== "", "entry " + i);
        }
    }

    function test_regions_listed_by_name() {
        const w = open({});
        const combo = findChild(w, "phoneRegion");
        const names = combo.model.map(e => e.text);
        verify(names.indexOf("United Kingdom") >= 0);
        verify(names.indexOf("Germany") >= 0);
        // "Automatic" first, then the regions by name.
        for (let i = 2; i < names.length; ++i)
            verify(names[i - 1].localeCompare(names[i]) <= 0, names[i - 1] + " before " + names[i]);
        // No region chosen yet: automatic, which names the region in force.
        compare(Fixture.model.settings.config.phoneRegion, "");
        compare(combo.currentIndex, 0);
        compare(combo.currentText, "Automatic (United States)");
    }

    function test_automatic_follows_the_sending_number() {
        const w = open({});
        const combo = findChild(w, "phoneRegion");
        setConfig("senderNumber", "+447911123456");
        compare(combo.currentIndex, 0);
        compare(combo.currentText, "Automatic (United Kingdom)");
        setConfig("senderNumber", "+15559876543");
        compare(combo.currentText, "Automatic (United States)");
    }

    function test_choosing_a_region() {
        const w = open({});
        const combo = findChild(w, "phoneRegion");
        const gb = combo.model.findIndex(e => e.value === "GB");
        verify(gb >= 0);
        combo.activated(gb);
        compare(Fixture.model.settings.config.phoneRegion, "GB");
        compare(combo.currentText, "United Kingdom");
        // The sending number is now another country's, and the picker shows it so.
        compare(findChild(w, "sendFrom").currentText.split("  (")[0], "+1 555-987-6543");
        grabImage(w).save(Fixture.shotPath("settings-region"));
        combo.activated(combo.model.findIndex(e => e.value === "US"));
        compare(Fixture.model.settings.config.phoneRegion, "US");
        compare(findChild(w, "sendFrom").currentText.split("  (")[0], "(555) 987-6543");
        // And back to following the sending number.
        combo.activated(0);
        compare(Fixture.model.settings.config.phoneRegion, "");
        compare(combo.currentText, "Automatic (United States)");
    }

    function test_failures_stepper_bounds_data() {
        return [
            { tag: "up from 3", start: 3, button: "failuresUp", result: 4 },
            { tag: "down from 3", start: 3, button: "failuresDown", result: 2 },
            { tag: "stops at 10", start: 10, button: "failuresUp", result: 10 },
            { tag: "stops at 1", start: 1, button: "failuresDown", result: 1 },
            { tag: "hand-edited 50 steps down into the range", start: 50, button: "failuresDown", result: 10 },
        ];
    }

    function test_failures_stepper_bounds(data) {
        const w = open({});
        setConfig("maxFailures", data.start);
        const button = findChild(w, data.button);
        // A stepper at its bound has that arrow disabled.
        compare(button.enabled, data.start !== data.result);
        mouseClick(button);
        compare(Fixture.model.settings.config.maxFailures, data.result);
        compare(findChild(w, "failuresRow").label, "Pause after " + data.result
                + (data.result === 1 ? " failure in a row" : " failures in a row"));
    }

    function test_wait_fields_read_the_locale_number_format() {
        const w = open({});
        const field = findChild(w, "delayMin");
        compare(field.text, "30");
        field.forceActiveFocus();
        field.selectAll();
        keyClick(Qt.Key_Delete);
        for (const ch of "45.5")
            keySequence(ch);
        keyClick(Qt.Key_Return);
        compare(Fixture.model.settings.config.delayMin, 45.5);
        compare(field.text, "45.5");
        field.selectAll();
        keyClick(Qt.Key_Delete);
        keySequence("x");
        keyClick(Qt.Key_Return);
        compare(Fixture.model.settings.config.delayMin, 45.5);
        compare(field.text, "45.5");
    }

    // A bound typed past the other one takes it along: the shortest wait never exceeds the longest.
    function test_wait_bounds_stay_in_order_data() {
        return [
            { tag: "shortest above longest", field: "delayMin", typed: "90", min: 90, max: 90 },
            { tag: "longest below shortest", field: "delayMax", typed: "5", min: 5, max: 5 },
            { tag: "within the range", field: "delayMin", typed: "40", min: 40, max: 60 },
        ];
    }

    function test_wait_bounds_stay_in_order(data) {
        const w = open({});
        compare(Fixture.model.settings.config.delayMin, 30);
        compare(Fixture.model.settings.config.delayMax, 60);
        const field = findChild(w, data.field);
        field.forceActiveFocus();
        field.selectAll();
        keyClick(Qt.Key_Delete);
        for (const ch of data.typed)
            keySequence(ch);
        keyClick(Qt.Key_Return);
        compare(Fixture.model.settings.config.delayMin, data.min);
        compare(Fixture.model.settings.config.delayMax, data.max);
        compare(findChild(w, "delayMin").text, String(data.min));
        compare(findChild(w, "delayMax").text, String(data.max));
    }

    // Every control is on the Tab road, the failures stepper included, which the arrow keys step.
    function test_tab_reaches_the_failures_stepper() {
        const w = open({});
        const stepper = findChild(w, "failures");
        findChild(w, "sendFrom").forceActiveFocus(Qt.TabFocusReason);
        for (let i = 0; i < 20 && !stepper.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(stepper.activeFocus);
        const before = Fixture.model.settings.config.maxFailures;
        keyClick(Qt.Key_Up);
        compare(Fixture.model.settings.config.maxFailures, before + 1);
        keyClick(Qt.Key_Down);
        compare(Fixture.model.settings.config.maxFailures, before);
    }

    // Each stop on the Tab road shows one ring, drawn by the control that has the focus, and a click that
    // takes the focus takes the ring along.
    function test_one_focus_ring_at_a_time() {
        const w = open({});
        w.view.forceActiveFocus();
        const unfocused = FocusRings.outlines(w);
        const first = findChild(w, "sendFrom");
        first.forceActiveFocus(Qt.TabFocusReason);
        const seen = [];
        for (let i = 0; i < 30; ++i) {
            const focused = Window.activeFocusItem;
            const rings = FocusRings.rings(w, unfocused);
            compare(rings.length, 1, "rings with " + focused + " (" + focused.objectName + ") focused: " + rings);
            verify(FocusRings.belongsTo(rings[0], focused), "the ring is " + rings[0] + ", the focus " + focused);
            seen.push(focused.objectName);
            keyClick(Qt.Key_Tab);
            if (Window.activeFocusItem === first)
                break;
        }
        verify(seen.includes("addFolder"), seen.join(", "));
        findChild(w, "addFolder").forceActiveFocus(Qt.TabFocusReason);
        waitForRendering(w);
        grabImage(w).save(Fixture.shotPath("settings-focus"));

        const field = findChild(w, "delayMin");
        mouseClick(field);
        verify(field.activeFocus);
        const rings = FocusRings.rings(w, unfocused);
        compare(rings.length, 1, "rings after the click: " + rings);
        verify(FocusRings.belongsTo(rings[0], field), "the ring is " + rings[0]);
    }

    // The test send says what it sends.
    function test_the_test_send_names_its_text() {
        const w = open({});
        const section = findChild(w, "testSection");
        verify(section.footer.indexOf("\u201cTest from Parlane.\u201d") >= 0, section.footer);
    }

    function test_unreadable_clock_time_shows_ten_and_stores_a_proper_time() {
        const w = open({});
        setConfig("sendingStart", "7pm");
        const picker = findChild(w, "sendingStart");
        const shown = Qt.formatTime(picker.value, "HH:mm");
        compare(shown, "10:00");
        picker.forceActiveFocus();
        keyClick(Qt.Key_Up);
        compare(Fixture.model.settings.config.sendingStart, "11:00");
        keyClick(Qt.Key_Right);
        keyClick(Qt.Key_Down);
        compare(Fixture.model.settings.config.sendingStart, "11:59");
        // Typing two digits fills the minutes.
        keyClick("0");
        keyClick("5");
        compare(Fixture.model.settings.config.sendingStart, "11:05");
        compare(Fixture.model.settings.config.sendingEnd, "20:00");
    }

    function test_send_test_button_data() {
        return [
            { tag: "empty number", phone: "", enabled: false },
            { tag: "one blank", phone: " ", enabled: true },
            { tag: "a number", phone: "+15551230001", enabled: true },
        ];
    }

    function test_send_test_button(data) {
        const w = open({});
        const field = findChild(w, "testPhone");
        field.text = data.phone;
        field.textEdited();
        compare(Fixture.model.testSend.testPhone, data.phone);
        compare(findChild(w, "sendTest").enabled, data.enabled);
    }

    function test_send_test_is_disabled_while_testing() {
        const w = open({});
        Fixture.model.testSend.testPhone = "+15551230001";
        const button = findChild(w, "sendTest");
        compare(button.enabled, true);
        mouseClick(button);
        compare(Fixture.model.testSend.testing, true);
        compare(button.enabled, false);
        verify(Fixture.advanceUntil(() => !Fixture.model.testSend.testing, 60000));
        compare(button.enabled, true);
        verify(findChild(w, "testResult").visible);
        compare(findChild(w, "testResult").text, Fixture.model.testSend.testResult);
        grabImage(w).save(Fixture.shotPath("settings-test-result"));
    }

    function folderRows(w, name) {
        const out = [];
        const section = findChild(w, "addressBookSection");
        for (const row of findAllChildren(section, name))
            out.push(row);
        return out;
    }

    function findAllChildren(item, name) {
        let out = [];
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i];
            if (child.objectName === name && child.visible)
                out.push(child);
            out = out.concat(findAllChildren(child, name));
        }
        return out;
    }

    function test_address_book_folders_offered_added_removed() {
        Fixture.setUp({});
        // Where vdirsyncer, khard and KDE Connect keep their collections, as on this user's computer.
        const synced = Fixture.makeDataFolder("contacts");
        const kde = Fixture.makeDataFolder("kpeoplevcard");
        const w = createTemporaryObject(settingsWindow, testCase.parent);
        compare(folderRows(w, "addedFolder").length, 0);
        compare(folderRows(w, "suggestedFolder").map(r => r.path), [synced, kde]);

        mouseClick(findChild(folderRows(w, "suggestedFolder")[1], "folderButton"));
        compare(Fixture.model.settings.config.addressBookFolders, [kde]);
        compare(folderRows(w, "addedFolder").map(r => r.path), [kde]);
        compare(folderRows(w, "suggestedFolder").map(r => r.path), [synced]);
        grabImage(w).save(Fixture.shotPath("settings-address-book-folders"));

        mouseClick(findChild(folderRows(w, "addedFolder")[0], "folderButton"));
        compare(Fixture.model.settings.config.addressBookFolders, []);
        compare(folderRows(w, "suggestedFolder").map(r => r.path), [synced, kde]);
    }

    // Add Folder… opens the folder dialog: its screens load, none of the modules they need is missing.
    function test_add_folder_opens_the_folder_dialog() {
        failOnWarning(/is not installed|module .* not found|Failed to load|Cannot load/i);
        const w = open({});
        const dialog = w.view.folderDialog;
        verify(!dialog.visible);
        mouseClick(findChild(w, "addFolder"));
        tryVerify(() => dialog.visible);
        dialog.reject();
        tryVerify(() => !dialog.visible);
        compare(Fixture.model.settings.config.addressBookFolders, []);
    }

    function test_a_folder_chosen_in_the_dialog_is_added_once() {
        const w = open({});
        Fixture.model.recipients.addAddressBookFolder("file:///media/ann/Contacts%20%3Cb%3Ebackup%3C%2Fb%3E/");
        Fixture.model.recipients.addAddressBookFolder("/media/ann/Contacts <b>backup</b>");
        compare(Fixture.model.settings.config.addressBookFolders, ["/media/ann/Contacts <b>backup</b>"]);
        const label = findChild(folderRows(w, "addedFolder")[0], "folderPath");
        compare(label.text, "/media/ann/Contacts <b>backup</b>");
        compare(label.textFormat, Text.PlainText);
        verify(findChild(w, "addFolder").enabled);
    }

    function test_a_run_disables_all_but_the_test_number() {
        const w = open({ picks: ["c-ana", "c-ben"], template: "Hi {first_name}", sentBefore: false });
        Fixture.model.testSend.testPhone = "+15551230001";
        startRun();
        compare(findChild(w, "sendingSection").enabled, false);
        compare(findChild(w, "pacingSection").enabled, false);
        compare(findChild(w, "phoneNumbersSection").enabled, false);
        compare(findChild(w, "sendFrom").enabled, false);
        compare(findChild(w, "delayMin").enabled, false);
        compare(findChild(w, "failuresUp").enabled, false);
        compare(findChild(w, "sendTest").enabled, false);
        compare(findChild(w, "testPhone").enabled, true);
        compare(findChild(w, "addressBookSection").enabled, false);
        grabImage(w).save(Fixture.shotPath("settings-during-run"));
        // Choosing a number while the run goes changes nothing.
        findChild(w, "sendFrom").activated(0);
        compare(Fixture.model.settings.config.senderNumber, "+15559876543");
        findChild(w, "phoneRegion").activated(1);
        compare(Fixture.model.settings.config.phoneRegion, "");
    }
}
