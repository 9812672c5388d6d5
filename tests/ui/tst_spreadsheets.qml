import QtQuick
import QtQuick.Controls
import QtTest
import Parlane
import ParlaneTest

// A spreadsheet as a list in the window: its row in the sidebar under its heading, the columns sheet,
// and the compose pane's placeholders and warning.
TestCase {
    id: testCase
    name: "Spreadsheets"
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

    Component {
        id: confirmSheet
        ConfirmSendSheet {
            width: implicitWidth
            height: implicitHeight
            runController: Fixture.model.runController
            recipients: Fixture.model.recipients
        }
    }

    readonly property string members: "Member no;First name;Last name;Mobile;Pickup time;Table\r\n"
        + "1;Anna;Berg;555 123 0101;10:30;7\r\n"
        + "2;Ben;Cole;555 123 0102;;3\r\n"
        + "3;Cy;Dorn;;11:00;4\r\n"
        + "4;Dee;Ek;555 123 0104;12:00;5\r\n"

    function show() {
        Fixture.setUp({});
        const view = createTemporaryObject(contentView, testCase);
        verify(view);
        const path = Fixture.writeHomeFile("Members.csv", testCase.members);
        verify(path !== "");
        Fixture.model.recipients.addSpreadsheet(path);
        tryVerify(() => !Fixture.model.recipients.loading && Fixture.model.recipients.isSpreadsheet);
        waitForRendering(view);
        return view;
    }

    function shot(view, name) {
        waitForRendering(view);
        grabImage(view).save(Fixture.shotPath(name));
    }

    function test_sidebar_lists_the_spreadsheet() {
        const view = show();
        const list = view.sidebar.list;
        const last = list.itemAtIndex(list.count - 1);
        compare(last.name, "Members.csv");
        compare(last.listCount, "4");
        compare(last.symbol, "tablecells");
        verify(last.selected);
        compare(view.windowTitle, "Members.csv");
        tryCompare(view.detail.recipientsPane.rows, "count", 4);
        Fixture.model.composer.setTemplate("Hi {first_name}, your pick-up is at {Pickup time|the usual time}, table {table}.");
        shot(view, "spreadsheet-sidebar");
    }

    function test_compose_pane_offers_the_columns_and_warns() {
        const view = show();
        const compose = view.compose;
        verify(compose.placeholderButton.visible);
        compare(Fixture.model.composer.placeholders,
                ["{first_name}", "{custom_note}", "{Member no}", "{Last name}", "{Mobile}", "{Pickup time}", "{Table}"]);
        verify(!compose.placeholderWarning.visible);
        Fixture.model.composer.setTemplate("Hi {Frist_name}, table {table}.");
        tryVerify(() => compose.placeholderWarning.visible);
        compare(compose.placeholderWarning.text,
                "{Frist_name} is not a placeholder of this list; it would be sent as written.");
        shot(view, "spreadsheet-compose-warning");
        // The confirm sheet says it again, just before the texts go.
        const sheet = createTemporaryObject(confirmSheet, testCase);
        verify(sheet);
        const repeated = findChild(sheet, "placeholderWarning");
        verify(repeated.visible);
        compare(repeated.text, compose.placeholderWarning.text);
        // Inserted where the cursor is.
        compose.editor.cursorPosition = 3;
        compose.placeholderMenu.open();
        tryVerify(() => compose.placeholderMenu.opened);
        compose.placeholderMenu.itemAt(5).triggered();
        compare(Fixture.model.composer.template, "Hi {Pickup time}{Frist_name}, table {table}.");
    }

    function test_columns_sheet() {
        const view = show();
        const choice = Fixture.model.recipients.columnsChoice;
        Fixture.model.recipients.openColumns(Fixture.model.settings.config.selectedListId);
        tryVerify(() => choice.open && view.columnsSheet.opened);
        compare(findChild(view.columnsSheet, "columnsTitle").text, "Columns of Members.csv");
        compare(findChild(view.columnsSheet, "columnList").count, 6);
        compare(findChild(view.columnsSheet, "phoneColumn").currentText, "Mobile");
        compare(findChild(view.columnsSheet, "firstNameColumn").currentText, "First name");
        compare(findChild(view.columnsSheet, "identityColumn").currentText, "None");
        shot(view, "spreadsheet-columns-sheet");
        findChild(view.columnsSheet, "identityColumn").currentIndex = 1;
        mouseClick(findChild(view.columnsSheet, "chooseColumns"));
        tryVerify(() => !choice.open);
        tryVerify(() => !Fixture.model.recipients.loading);
        tryCompare(view.detail.recipientsPane.rows, "count", 4);
    }

    // The list's menu is reached from the keyboard too: the menu key, or Shift+F10, on the chosen list.
    function test_the_list_menu_from_the_keyboard_data() {
        return [
            { tag: "menu key", key: Qt.Key_Menu, modifiers: Qt.NoModifier },
            { tag: "Shift+F10", key: Qt.Key_F10, modifiers: Qt.ShiftModifier },
        ];
    }

    function test_the_list_menu_from_the_keyboard(data) {
        const view = show();
        const menu = view.sidebar.spreadsheetMenu;
        const lists = view.sidebar.list.count;
        view.sidebar.list.forceActiveFocus();
        keyClick(data.key, data.modifiers);
        tryVerify(() => menu.opened);
        compare(menu.itemAt(0).text, "Columns\u2026");
        menu.itemAt(1).triggered();
        tryVerify(() => !Fixture.model.recipients.isSpreadsheet);
        tryCompare(view.sidebar.list, "count", lists - 1);
    }
}
