import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest

// The Full Disk Access help: its buttons and keys against a model without history access, and the
// animation drawn at chosen instants of its loop.
TestCase {
    id: testCase
    name: "FullDiskAccessHelp"
    width: 780
    height: 520
    when: windowShown

    Component {
        id: sheetOnPanel
        Rectangle {
            property alias sheet: sheet
            color: Theme.windowBackground
            width: sheet.implicitWidth
            height: sheet.implicitHeight
            FullDiskAccessHelpSheet {
                id: sheet
                anchors.fill: parent
                firstStart: Fixture.model.firstStart
                history: Fixture.model.history
                desktop: Fixture.model.desktop
            }
        }
    }

    Component {
        id: still
        Rectangle {
            property alias drawing: drawing
            color: Theme.windowBackground
            width: 340
            height: 220
            FullDiskAccessAnimation {
                id: drawing
                x: 10
                y: 6
            }
        }
    }

    function open() {
        Fixture.setUp({ history: false });
        compare(Fixture.model.firstStart.fdaHelpVisible, true);
        const panel = createTemporaryObject(sheetOnPanel, testCase.parent);
        panel.sheet.forceActiveFocus();
        return panel;
    }

    function test_layout_and_steps() {
        const panel = open();
        compare(panel.width, 720);
        compare(findChild(panel, "step1").text, "Click Open System Settings. It opens Privacy & Security, then Full Disk Access.");
        compare(findChild(panel, "step3").text, "When macOS asks, choose Quit & Reopen. Parlane starts again and finds your number.");
        const animation = findChild(panel, "animation");
        compare(animation.width, 320);
        compare(animation.height, 200);
        compare(animation.Accessible.name, "An animation of turning on the Parlane switch under Full Disk Access in System Settings");
        // Show a moment with the switch half on for the picture.
        animation.desktop = null;
        animation.t = 2.35;
        grabImage(panel).save(Fixture.shotPath("sheet-fda-help"));
    }

    function test_escape_is_not_now() {
        open();
        keyClick(Qt.Key_Escape);
        compare(Fixture.model.firstStart.skippedFDAHelp, true);
        compare(Fixture.model.firstStart.showingFDAHelp, false);
        compare(Fixture.model.firstStart.fdaHelpVisible, false);
        // The red strip's Show Me How brings it back.
        Fixture.model.firstStart.showingFDAHelp = true;
        compare(Fixture.model.firstStart.fdaHelpVisible, true);
    }

    function test_return_opens_system_settings() {
        open();
        keyClick(Qt.Key_Return);
        // The older form of the address off a Mac and before macOS 13, the newer one from 13 on.
        compare(Fixture.openedUrls.length, 1);
        verify(/^x-apple\.systempreferences:com\.apple\.(preference\.security|settings\.PrivacySecurity\.extension)\?Privacy_AllFiles$/
                   .test(String(Fixture.openedUrls[0])), String(Fixture.openedUrls[0]));
        compare(Fixture.model.firstStart.fdaHelpVisible, true);
    }

    function test_check_again_without_access_changes_nothing() {
        const panel = open();
        mouseClick(findChild(panel, "checkAgain"));
        compare(Fixture.model.history.readable, false);
        compare(Fixture.model.firstStart.fdaHelpVisible, true);
    }

    function test_animation_follows_the_clock() {
        const panel = open();
        const animation = findChild(panel, "animation");
        tryVerify(() => Math.abs(animation.t - FullDiskAccessTiming.loopTimeAt(Fixture.model.desktop.now())) < 1e-6);
        const before = animation.t;
        Fixture.advance(1200);
        const expected = (before + 1.2) % 7;
        tryVerify(() => Math.abs(animation.t - expected) < 1e-6, 2000, "t " + animation.t + ", expected " + expected);
    }

    function test_drawing_at_an_instant_data() {
        return [
            { tag: "0.00", t: 0, opacity: 0, px: 250, py: 176, click: 1, knob: 2 },
            { tag: "0.15", t: 0.15, opacity: 0.5, px: 250, py: 176, click: 1, knob: 2 },
            { tag: "1.20", t: 1.2, opacity: 1, px: 261.5, py: 131, click: 1, knob: 2 },
            { tag: "2.20", t: 2.2, opacity: 1, px: 273, py: 86, click: 0.86, knob: 2 },
            { tag: "2.35", t: 2.35, opacity: 1, px: 273, py: 86, click: 1, knob: 10 },
            { tag: "2.50", t: 2.5, opacity: 1, px: 273, py: 86, click: 1, knob: 18 },
            { tag: "6.60", t: 6.6, opacity: 0.5, px: 273, py: 86, click: 1, knob: 18 },
            { tag: "6.95", t: 6.95, opacity: 0, px: 273, py: 86, click: 1, knob: 18 },
        ];
    }

    function test_drawing_at_an_instant(data) {
        const frame = createTemporaryObject(still, testCase.parent);
        frame.drawing.t = data.t;
        const pointer = findChild(frame.drawing, "pointer");
        const knob = findChild(frame.drawing, "knob");
        fuzzyCompare(pointer.parent.opacity, data.opacity, 1e-9);
        fuzzyCompare(pointer.x, data.px - 3, 1e-9);
        fuzzyCompare(pointer.y, data.py - 3, 1e-9);
        fuzzyCompare(pointer.scale, data.click, 1e-9);
        fuzzyCompare(knob.x, data.knob, 1e-9);
        waitForRendering(frame);
        grabImage(frame).save(Fixture.shotPath("fda-animation-t" + data.tag));
    }
}
