import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest

// A keystroke in the message with 2,000 people in the list: every text is rendered again and every row
// updated in place; the list is not rebuilt and does not move.
TestCase {
    id: testCase
    name: "Performance"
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

    function test_keystroke_with_2000_people() {
        Fixture.setUp({ bigList: 2000, list: "g-big", template: "Hi {first_name}, lunch on Friday?" });
        const view = createTemporaryObject(contentView, testCase);
        waitForRendering(view);
        const pane = view.detail.recipientsPane;
        const rows = pane.rows;
        compare(rows.count, 2000);
        pane.list.positionViewAtIndex(1000, ListView.Beginning);
        waitForRendering(view);
        const contentY = pane.list.contentY;
        const resets = rows.resets();

        const editor = view.compose.editor;
        mouseClick(editor);
        editor.cursorPosition = editor.length;
        const samples = [];
        let typed = "";
        for (let i = 0; i < 10; ++i) {
            typed += String.fromCharCode(97 + i);
            const t0 = Fixture.wallMicros();
            keyClick(Qt.Key_A + (i % 26));
            // Texts of a list this long are rendered on a worker: the rows follow a moment after the key.
            tryVerify(() => pane.list.itemAtIndex(1000).text.endsWith(typed), 5000);
            const t1 = Fixture.wallMicros();
            waitForRendering(view);
            samples.push({ update: (t1 - t0) / 1000, rendered: (Fixture.wallMicros() - t0) / 1000 });
            compare(rows.lastUpdatedRows(), 2000);
        }
        compare(rows.resets(), resets);
        compare(pane.list.contentY, contentY);
        verify(pane.list.itemAtIndex(1000).text.startsWith("Hi "));
        verify(pane.list.itemAtIndex(1000).text.endsWith("Friday?abcdefghij"));
        samples.sort((a, b) => a.update - b.update);
        const median = samples[5];
        console.log("keystroke to list updated, 2000 people: median " + median.update.toFixed(1) + " ms (to frame "
                    + median.rendered.toFixed(1) + " ms), worst " + samples[9].update.toFixed(1) + " ms");
        // A loose bound, so a slow machine does not fail it, but a list rebuild would.
        verify(median.update < 250, median.update);
        grabImage(view).save(Fixture.shotPath("main-2000-people"));
    }

    function test_note_updates_one_row() {
        Fixture.setUp({ bigList: 2000, list: "g-big", template: "Hi {first_name}!{custom_note}" });
        const view = createTemporaryObject(contentView, testCase);
        waitForRendering(view);
        const rows = view.detail.recipientsPane.rows;
        const resets = rows.resets();
        Fixture.model.composer.setNote("See you", "b-7");
        compare(rows.lastUpdatedRows(), 1);
        compare(rows.resets(), resets);
    }
}
