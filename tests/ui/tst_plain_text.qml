import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest
import "Run.js" as Run

// What comes from contacts, notes and messages is shown as written, never as markup: a card named with
// HTML and a picture on a local server reads literally everywhere it shows, and nothing asks for the
// picture.
TestCase {
    id: testCase
    name: "PlainText"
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

    // Every text item on screen (the sheets and menus in the overlay included).
    function texts(item, out) {
        if (item.visible && item.text !== undefined && item.textFormat !== undefined)
            out.push(item);
        for (let i = 0; i < item.children.length; ++i)
            texts(item.children[i], out);
        return out;
    }

    function rootOf(item) {
        let root = item;
        while (root.parent)
            root = root.parent;
        return root;
    }

    function checkLiteral(view, where, marker) {
        waitForRendering(view);
        const found = texts(rootOf(view), []).filter(t => String(t.text).indexOf(marker) >= 0);
        verify(found.length > 0, "nothing shows " + marker + " in " + where);
        for (const t of found)
            compare(t.textFormat, Text.PlainText, where + ": " + t + " " + t.objectName);
    }

    function test_a_card_named_with_html_reads_literally() {
        const port = Fixture.listenForConnections();
        verify(port > 0);
        const picture = "<img src=\"http://127.0.0.1:" + port + "/p.png\">";
        Fixture.setUp({ picks: [], template: "Hi {first_name}{custom_note}", sentBefore: false,
                        notes: { "c-html": "<font size=7 color=red>\u2713 Sent</font>" } });
        Fixture.addContact("c-html", picture, "<b>Lee</b>", "+15551239998", "g-book");
        Fixture.model.recipients.loadRecipients();
        tryVerify(() => !Fixture.model.recipients.loading);
        const view = createTemporaryObject(contentView, testCase);
        const list = view.detail.recipientsPane.list;
        tryVerify(() => {
            for (let i = 0; i < list.count; ++i) {
                if (list.itemAtIndex(i) && list.itemAtIndex(i).recipientId === "c-html")
                    return true;
            }
            return false;
        });
        Fixture.model.recipients.setSelected("c-html", true);

        // The list: name, preview; the note is in its field as typed.
        checkLiteral(view, "the list", "<img src=");
        checkLiteral(view, "the list", "<b>Lee</b>");

        // The confirmation sheet's example.
        Fixture.model.runController.requestSend();
        tryVerify(() => Fixture.model.runController.confirmingRun);
        tryVerify(() => view.confirmSheet.opened);
        checkLiteral(view, "the confirmation", "<img src=");

        // The run and its activity.
        Fixture.model.runController.confirmSend();
        verify(Fixture.advanceUntil(() => Fixture.runner.state === Runner.State.done, 900000, 500));
        checkLiteral(view, "the activity", "<b>Lee</b>");
        grabImage(view).save(Fixture.shotPath("plain-text-names"));

        // Nothing went out for the picture.
        wait(300);
        compare(Fixture.trappedConnections, 0);
    }
}
