import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest
import "Run.js" as Run

// Texts longer than their place: a preview cut with "…" and shown whole in a tooltip, a list that holds
// more than it shows with its bar always visible, and the message editor's margins.
TestCase {
    id: testCase
    name: "LongTexts"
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
        Fixture.setUp(options);
        const view = createTemporaryObject(contentView, testCase);
        verify(view);
        waitForRendering(view);
        return view;
    }

    function rowOf(view, id) {
        const list = view.detail.recipientsPane.list;
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i);
            if (item && item.recipientId === id)
                return item;
        }
        fail("no row " + id);
    }

    readonly property string longMessage: "Hi {first_name}! The book club meets at mine on Thursday at seven. "
        + "Bring the book, a snack to share, and a friend if you like; we will talk about the last three chapters "
        + "and pick the next book together, so come with ideas. Parking is on the street after six."

    function test_a_long_preview_ends_in_an_ellipsis_and_shows_whole_on_hover() {
        const view = show({ picks: ["c-ana"], template: longMessage });
        const row = rowOf(view, "c-ana");
        const ellipsis = findChild(row, "previewEllipsis");
        const preview = findChild(row, "preview");
        verify(ellipsis.visible);
        compare(ellipsis.text, "\u2026");
        // It starts where a letter of the last line starts: nothing shows cut in half before it.
        const text = preview.children[0];
        const y = ellipsis.y + ellipsis.height / 2;
        const letter = text.positionToRectangle(text.positionAt(ellipsis.x + 0.5, y));
        compare(Math.round(letter.x), Math.round(ellipsis.x));
        mouseMove(preview, 20, 5);
        tryVerify(() => row.previewTip.visible, 3000);
        compare(row.previewTip.text, row.text);
        // A short text shows no ellipsis.
        Fixture.model.composer.setTemplate("Hi {first_name}");
        tryVerify(() => !findChild(rowOf(view, "c-ana"), "previewEllipsis").visible);
    }

    function test_a_list_that_scrolls_shows_its_bar() {
        const view = show({ list: "g-big", bigList: 60 });
        const list = view.detail.recipientsPane.list;
        tryVerify(() => list.count === 60);
        verify(list.contentHeight > list.height);
        const bar = list.ScrollBar.vertical;
        compare(bar.policy, ScrollBar.AlwaysOn);
        // Shown without any scrolling having happened.
        verify(bar.visible && bar.contentItem.opacity > 0.5);
    }

    function test_the_editor_margins_match() {
        const view = show({ template: longMessage + "\n" + longMessage + "\n" + longMessage });
        const editor = view.compose.editor;
        waitForRendering(view);
        const frame = editor.parent.parent.parent;   // the ScrollView that draws the frame
        const left = editor.mapToItem(frame, editor.leftPadding, 0).x;
        const right = frame.width - editor.mapToItem(frame, editor.width - editor.rightPadding, 0).x;
        verify(Math.abs(left - right) <= 1, "left " + left + " right " + right);
    }
}
