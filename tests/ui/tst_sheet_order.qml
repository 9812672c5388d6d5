import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest

// The order in which the main window brings the first-start sheets: the terms, then the Full Disk Access
// help while the history cannot be read, then the choice of the sending number. Keys are pressed without
// placing the focus by hand: each sheet must receive Return and Escape as soon as its host shows it.
TestCase {
    id: testCase
    name: "FirstStartOrder"
    width: 1240
    height: 740
    when: windowShown

    Component {
        id: mainWindow
        FixtureContentView {
            width: 1240
            height: 740
        }
    }

    // --- The order the main window brings them in ---

    function test_order_terms_then_access_help() {
        Fixture.setUp({ terms: false, history: false });
        const w = createTemporaryObject(mainWindow, testCase.parent);
        tryCompare(w.termsSheet, "visible", true);
        compare(w.accessHelpSheet.visible, false);
        compare(w.senderSetupSheet.visible, false);
        keyClick(Qt.Key_Return);
        tryCompare(w.accessHelpSheet, "visible", true);
        compare(w.termsSheet.visible, false);
        compare(w.senderSetupSheet.visible, false);
        grabImage(w).save(Fixture.shotPath("first-start-access-help"));
        // Not Now, by its key: the help goes and, with no history, no setup follows.
        keyClick(Qt.Key_Escape);
        tryCompare(w.accessHelpSheet, "visible", false);
        compare(Fixture.model.firstStart.skippedFDAHelp, true);
        compare(w.senderSetupSheet.visible, false);
    }

    function test_order_terms_then_sender_setup() {
        Fixture.setUp({ terms: false, sender: "" });
        const w = createTemporaryObject(mainWindow, testCase.parent);
        tryCompare(w.termsSheet, "visible", true);
        compare(w.senderSetupSheet.visible, false);
        grabImage(w).save(Fixture.shotPath("first-start-terms"));
        keyClick(Qt.Key_Return);
        tryCompare(w.senderSetupSheet, "visible", true);
        compare(w.accessHelpSheet.visible, false);
        grabImage(w).save(Fixture.shotPath("first-start-sender-setup"));
        keyClick(Qt.Key_Escape);
        tryCompare(w.senderSetupSheet, "visible", false);
    }
}
