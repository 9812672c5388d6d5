import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest

// The first-start sheets: the terms and the sending-number setup in both its forms.
TestCase {
    id: testCase
    name: "FirstStartSheets"
    width: 600
    height: 560
    when: windowShown

    Component {
        id: termsOnPanel
        Rectangle {
            property alias sheet: sheet
            color: Theme.windowBackground
            width: sheet.implicitWidth
            height: sheet.implicitHeight
            TermsSheet {
                id: sheet
                anchors.fill: parent
                firstStart: Fixture.model.firstStart
                desktop: Fixture.model.desktop
            }
        }
    }

    Component {
        id: setupOnPanel
        Rectangle {
            property alias sheet: sheet
            color: Theme.windowBackground
            width: sheet.implicitWidth
            height: sheet.implicitHeight
            SenderSetupSheet {
                id: sheet
                anchors.fill: parent
                history: Fixture.model.history
                recipients: Fixture.model.recipients
                firstStart: Fixture.model.firstStart
                desktop: Fixture.model.desktop
            }
        }
    }

    // The TestCase item is never drawn, so the screens hang off the window's root item.
    function panel(component, options) {
        Fixture.setUp(options);
        const p = createTemporaryObject(component, testCase.parent);
        verify(p);
        p.sheet.forceActiveFocus();
        return p;
    }

    // --- Terms ---

    function test_terms_text_and_link() {
        const p = panel(termsOnPanel, { terms: false });
        compare(p.width, 480);
        const rules = [];
        for (let i = 0; i < 4; ++i)
            rules.push(findChild(p, "rule" + (i + 1)).text);
        compare(rules, ["You will text only people you know personally, who would expect to hear from you.",
                        "You will not use Parlane for advertising, sales, promotions, or marketing of any kind.",
                        "You will stop texting anyone who asks you to.",
                        "You are responsible for the messages you send and for following the laws that apply to them."]);
        mouseClick(findChild(p, "termsLink"));
        compare(Fixture.openedUrls, [SitePages.terms]);
        verify(SitePages.terms.endsWith("/terms"));
        grabImage(p).save(Fixture.shotPath("sheet-terms"));
    }

    // The link is a Tab stop, and Space there opens the page.
    function test_terms_link_by_keyboard() {
        const p = panel(termsOnPanel, { terms: false });
        const link = findChild(p, "termsLink");
        for (let i = 0; i < 6 && !link.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(link.activeFocus);
        keyClick(Qt.Key_Space);
        compare(Fixture.openedUrls, [SitePages.terms]);
    }

    function test_terms_return_agrees() {
        panel(termsOnPanel, { terms: false });
        keyClick(Qt.Key_Return);
        compare(Fixture.model.settings.config.termsAccepted, "1");
        compare(Fixture.quits, 0);
    }

    function test_terms_escape_quits_without_writing() {
        panel(termsOnPanel, { terms: false });
        keyClick(Qt.Key_Escape);
        compare(Fixture.quits, 1);
        compare(Fixture.model.settings.config.termsAccepted, "");
    }

    // --- Sender setup ---

    function test_setup_lists_numbers_as_buttons() {
        const p = panel(setupOnPanel, { sender: "" });
        const numbers = Fixture.model.history.numbers;
        verify(numbers.length >= 2);
        let lastY = -1;
        for (const n of numbers) {
            const b = findChild(p, "number_" + n.number);
            verify(b, n.number);
            compare(b.text, SheetTexts.displayPhone(n.number));
            compare(b.width, p.width - 48);
            compare(b.checked, false);
            verify(b.y > lastY);
            lastY = b.y;
        }
        compare(findChild(p, "checkAgain").visible, false);
        grabImage(p).save(Fixture.shotPath("sheet-sender-setup"));
        // Return has no default button to press here.
        keyClick(Qt.Key_Return);
        compare(Fixture.model.settings.config.senderNumber, "");
        mouseClick(findChild(p, "number_" + numbers[1].number));
        compare(Fixture.model.settings.config.senderNumber, numbers[1].number);
    }

    function test_setup_choice_during_a_run_has_no_effect() {
        const p = panel(setupOnPanel, { sender: "+15559876543", picks: ["c-ana", "c-ben"], template: "Hi", sentBefore: false });
        Fixture.model.runController.requestSend();
        tryCompare(Fixture.model.runController, "confirmingRun", true);
        Fixture.model.runController.confirmSend();
        verify(Fixture.runner.isActive);
        mouseClick(findChild(p, "number_+15550104477"));
        compare(Fixture.model.settings.config.senderNumber, "+15559876543");
    }

    function test_setup_escape_is_choose_later_in_memory_only() {
        const p = panel(setupOnPanel, { sender: "" });
        keyClick(Qt.Key_Escape);
        compare(Fixture.model.firstStart.skippedSenderSetup, true);
        compare(Fixture.model.settings.config.senderNumber, "");
        // The settings record has nowhere to keep it: a new start asks again.
        verify(!("skippedSenderSetup" in Fixture.model.settings.config));
    }

    function test_setup_when_nothing_is_found() {
        const p = panel(setupOnPanel, { sender: "", numbers: false });
        compare(Fixture.model.history.readable, true);
        compare(Fixture.model.history.numbers.length, 0);
        const checked = findChild(p, "checkedAt");
        verify(checked.visible);
        compare(checked.text, SheetTexts.checkedAtText(Fixture.model.history.numbersCheckedAt));
        verify(/^Checked at \d{1,2}:\d{2}:\d{2}.*\. Still nothing found\.$/.test(checked.text), checked.text);
        grabImage(p).save(Fixture.shotPath("sheet-sender-setup-none-found"));

        // Return is Check Again: it looks again and moves the time forward.
        const before = Fixture.model.history.numbersCheckedAt.getTime();
        Fixture.advance(65000);
        keyClick(Qt.Key_Return);
        tryVerify(() => Fixture.model.history.numbersCheckedAt.getTime() === before + 65000);
        compare(checked.text, SheetTexts.checkedAtText(Fixture.model.history.numbersCheckedAt));

        mouseClick(findChild(p, "openMessages"));
        compare(Fixture.messagesOpened, 1);
        keyClick(Qt.Key_Escape);
        compare(Fixture.model.firstStart.skippedSenderSetup, true);
    }
}
