/*
 * Writes small CSV files into a fixture's home, names them as spreadsheets in the saved settings
 * or adds them through the controller, and checks the people, texts and warnings the app model
 * makes of them. The usual order is file, settings, makeModel, selectList, then a wait for
 * loadRecipientsTask; the settings have to be saved before the model is made. A reload replaces
 * the people, so tests keep ids and look a person up again by name. Edits to a file reach the
 * model through its own watch, which is why those tests poll for the result.
 */
#include <Composer.h>
#include <ListsModel.h>
#include <ManualClock.h>
#include <ModelFixture.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <RecipientsController.h>
#include <SheetList.h>
#include <qcoro/qcorotask.h>

// Spreadsheets as lists: the rows as people, what tells them apart across edits of the file, every column a
// placeholder, and adding, choosing the columns of and removing a spreadsheet.
namespace {

// The file is flushed and closed when f goes out of scope, so a reader started after the call
// finds all the bytes.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Lets a test show that a file was left as it was. A file that does not open gives an empty
// result, which differs from the hash of an empty file.
QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// name|firstName|phone|issue|usable
QString summary(const Recipient &r)
{
    return QStringList { r.name, r.firstName, r.phone, r.issue.value_or(QStringLiteral("-")),
        r.usable ? QStringLiteral("usable") : QStringLiteral("unusable") }
        .join(QLatin1Char('|'));
}

QStringList summaries(const AppModel &m)
{
    QStringList out;
    for (const Recipient &r : m.recipients()->recipients())
        out.append(summary(r));
    return out;
}

// Returns a pointer to the first person of that name, or null while there is none, which lets a
// wait poll for someone to appear. The pointer must not be kept over a reload; copy the id
// instead.
const Recipient *byName(const AppModel &m, const QString &name)
{
    for (const Recipient &r : m.recipients()->recipients()) {
        if (r.name == name)
            return &r;
    }
    return nullptr;
}

// Semicolons and CRLF, as spreadsheet programs export in many countries. Three of the five rows
// have a number that cannot be used: Cy has none, Dee's was shortened to scientific notation, and
// Eve's is Anna's in another spelling. Ben's pickup time is empty, which matters only to templates
// that use it.
const QByteArray kMembers = "Member no;Name;Mobile;Pickup time;Table\r\n"
                            "1;Anna Berg;555 123 0001;10:30;7\r\n"
                            "2;Ben Cole;555 123 0002;;3\r\n"
                            "3;Cy Dorn;;11:00;4\r\n"
                            "4;Dee Ek;5.55123E+09;12:00;5\r\n"
                            "5;Eve Fox;(555) 123-0001;13:00;6\r\n";

// Members.csv in the fixture's home (left out when there are no bytes), saved in the settings as an added
// spreadsheet; empty when it could not be set up.
QString addedSheet(ModelFixture &f, const QByteArray &bytes)
{
    const QString path = QDir(f.home.path()).filePath(QStringLiteral("Members.csv"));
    if (!bytes.isEmpty()) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            return {};
    }
    AppConfig c;
    // The four empty fields are the columns for number, first name, name and identity. Left empty
    // they mean that nobody chose, and the program finds the columns itself.
    c.spreadsheets = { { path, {}, {}, {}, {} } };
    // The data folder has to exist before the settings can be saved into it.
    if (!QDir().mkpath(f.home.dataFolder()) || !c.save(f.home.configFile()))
        return {};
    return path;
}

} // namespace

class SheetListsTest : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the locale for all tests, so that results do not follow the settings of the machine.
    // Numbers in the sheets are written without a country code and are expected to come out with
    // +1.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void rowsArePeople_data();
    void rowsArePeople();
    void identitySurvivesSortingAndInsertedRows_data();
    void identitySurvivesSortingAndInsertedRows();
    void anEmptyCellWithoutFallbackMakesThePersonUnusable_data();
    void anEmptyCellWithoutFallbackMakesThePersonUnusable();
    void unknownPlaceholdersAreWarnedOf();
    void addingChoosingColumnsAndRemoving();
    void aFileThatGivesNobodyStaysInTheSidebar_data();
    void aFileThatGivesNobodyStaysInTheSidebar();
    void aChangedFileIsReadAgain();
    void aListIsReadWhereTheSharedPoolHasOneThread();
};

void SheetListsTest::rowsArePeople_data()
{
    QTest::addColumn<QString>("identity"); // the identity column chosen; empty: none
    QTest::addColumn<QStringList>("expected");
    // 5.55123E+09 keeps six of the ten digits, so the number cannot be worked out again and the
    // person has to be told apart from one who has no number at all.
    const QString sci = QStringLiteral(
        "The spreadsheet shows this number as 5.55123E+09; format the column as text and export it again.");
    // Rows are counted as a spreadsheet shows them, with the header as row 1. Anna is therefore
    // row 2, which is what Eve's issue points to, and Cy is row 4.
    QTest::newRow("the number tells people apart")
        << QString()
        << QStringList { "Anna Berg|Anna|+15551230001|-|usable", "Ben Cole|Ben|+15551230002|-|usable",
               "Cy Dorn|Cy||Row 4: no phone number.|unusable", "Dee Ek|Dee||" + sci + "|unusable",
               "Eve Fox|Eve|+15551230001|Same number as row 2 of this list.|unusable" };
    // Another member with Anna's number is still the one person to text.
    QTest::newRow("the member number tells people apart")
        << QStringLiteral("Member no")
        << QStringList { "Anna Berg|Anna|+15551230001|-|usable", "Ben Cole|Ben|+15551230002|-|usable",
               "Cy Dorn|Cy||Row 4: no phone number.|unusable", "Dee Ek|Dee||" + sci + "|unusable",
               "Eve Fox|Eve|+15551230001|Same number as row 2 of this list.|unusable" };
}

void SheetListsTest::rowsArePeople()
{
    QFETCH(QString, identity);
    QFETCH(QStringList, expected);
    ModelFixture f;
    const QString path = QDir(f.home.path()).filePath(QStringLiteral("Members.csv"));
    writeFile(path, kMembers);
    AppConfig c;
    c.spreadsheets = { { path, {}, {}, {}, identity } };
    // Templates are stored by list id, and a spreadsheet's id comes from its path, so the template
    // can be saved before the list has ever been loaded.
    c.templates.insert(SheetList::idOf(path), QStringLiteral("Hi {first_name}, table {Table}."));
    QVERIFY(QDir().mkpath(f.home.dataFolder()) && c.save(f.home.configFile()));
    AppModel &m = f.makeModel();
    m.recipients()->selectList(SheetList::idOf(path));
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(summaries(m), expected);
    QCOMPARE(byName(m, "Ben Cole")->text, QStringLiteral("Hi Ben, table 3."));
    QCOMPARE(m.recipients()->spreadsheetLists().size(), 1);
    QCOMPARE(m.recipients()->spreadsheetLists().first().name, QStringLiteral("Members.csv"));
    // The sidebar counts the rows, so the three people who cannot be texted are in the 5.
    QCOMPARE(m.recipients()->spreadsheetLists().first().count, 5);
    // A spreadsheet is a list of its own; All Contacts stays the address book's.
    QCOMPARE(m.recipients()->allContactsCount(), 0);
}

void SheetListsTest::identitySurvivesSortingAndInsertedRows_data()
{
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QByteArray>("edited");
    // The numbers are spelled differently from before, "555-123-0002" and "+1 555 123 0001", so
    // the identity has to rest on the normalised number and not on the text of the cell or the
    // position of the row.
    QTest::newRow("by number, sorted the other way and a row inserted")
        << QString()
        << QByteArray("Member no;Name;Mobile;Pickup time;Table\n"
                      "9;Zed New;555 123 0009;9:00;1\n"
                      "2;Ben Cole;555-123-0002;;3\n"
                      "1;Anna Berg;+1 555 123 0001;10:30;7\n");
    // Ben's number changes from 0002 to 0022 while his member number stays 2. The columns also
    // change places and the separator becomes a comma, so columns have to be found by name.
    QTest::newRow("by member number, with a new number") << QStringLiteral("Member no")
                                                         << QByteArray("Table,Name,Mobile,Member no,Pickup time\n"
                                                                       "1,Zed New,555 123 0009,9,9:00\n"
                                                                       "3,Ben Cole,555 123 0022,2,\n"
                                                                       "7,Anna Berg,555 123 0001,1,10:30\n");
}

void SheetListsTest::identitySurvivesSortingAndInsertedRows()
{
    QFETCH(QString, identity);
    QFETCH(QByteArray, edited);
    ModelFixture f;
    const QString path = QDir(f.home.path()).filePath(QStringLiteral("Members.csv"));
    writeFile(path, kMembers);
    AppConfig c;
    c.spreadsheets = { { path, QStringLiteral("Mobile"), {}, QStringLiteral("Name"), identity } };
    QVERIFY(QDir().mkpath(f.home.dataFolder()) && c.save(f.home.configFile()));
    AppModel &m = f.makeModel();
    m.recipients()->selectList(SheetList::idOf(path));
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    // Copied as strings, since the recipients these are read from are replaced by the reload.
    const QString anna = byName(m, "Anna Berg")->id;
    const QString ben = byName(m, "Ben Cole")->id;
    m.composer()->setNote(QStringLiteral("See you at the gate."), ben);
    m.recipients()->setSelected(anna, true);
    m.recipients()->setSelected(ben, true);

    // The watch reads it again; a read asked for here may be overtaken by that one.
    writeFile(path, edited);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    // Zed New is only in the edited file, so finding that name proves that the new content was
    // read, whichever read brought it.
    QTRY_VERIFY(byName(m, "Zed New") && !m.recipients()->loading());
    QCOMPARE(byName(m, "Anna Berg")->id, anna);
    QCOMPARE(byName(m, "Ben Cole")->id, ben);
    QVERIFY(byName(m, "Zed New")->id != anna && byName(m, "Zed New")->id != ben);
    // The note and the check marks belong to ids, so they follow Anna and Ben to their new rows.
    // The inserted row has an id of its own and starts unchecked.
    QCOMPARE(m.composer()->note(ben), QStringLiteral("See you at the gate."));
    QVERIFY(m.recipients()->isSelected(anna));
    QVERIFY(m.recipients()->isSelected(ben));
    QVERIFY(!m.recipients()->isSelected(byName(m, "Zed New")->id));
}

void SheetListsTest::anEmptyCellWithoutFallbackMakesThePersonUnusable_data()
{
    QTest::addColumn<int>("more"); // rows after the five: a long list's texts are rendered on the worker

    QTest::newRow("a short list") << 0;
    // Enough rows that rendering is still going on when the first check after setTemplate is made;
    // that check has to hold before any waiting.
    QTest::newRow("a long list") << 3000;
}

void SheetListsTest::anEmptyCellWithoutFallbackMakesThePersonUnusable()
{
    QFETCH(int, more);
    ModelFixture f;
    QByteArray members = kMembers;
    // The seven digits start at 2000000, so these numbers differ from each other and from those of
    // the first five rows, and nobody is held back for a shared number.
    for (int i = 0; i < more; ++i)
        members += QStringLiteral("%1;Zed%1 Young;555 %2;9:00;1\r\n").arg(100 + i).arg(2000000 + i).toUtf8();
    const QString path = addedSheet(f, members);
    QVERIFY(!path.isEmpty());
    AppModel &m = f.makeModel();
    m.recipients()->selectList(SheetList::idOf(path));
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    const QString ben = byName(m, "Ben Cole")->id;
    m.recipients()->setSelected(ben, true);
    m.recipients()->setSelected(byName(m, "Anna Berg")->id, true);

    // {pickup_TIME} stands for the column "Pickup time": letter case does not count, and an
    // underscore matches a space. The issue below still quotes it the way the template has it.
    m.composer()->setTemplate(QStringLiteral("Hi {first_name}, your pick-up time is {pickup_TIME}."));
    // Nobody receives a text with a hole in it, also while the texts are still being rendered.
    QCOMPARE(m.recipients()->checkedItems().size(), 1);
    QTRY_VERIFY(!m.recipients()->renderingTexts());
    QVERIFY(!byName(m, "Ben Cole")->usable);
    QCOMPARE(byName(m, "Ben Cole")->issueText(), QStringLiteral("No value for {pickup_TIME}."));
    // The text is left empty altogether rather than holding the part that could be filled in.
    QCOMPARE(byName(m, "Ben Cole")->text, QString());
    QCOMPARE(byName(m, "Anna Berg")->text, QStringLiteral("Hi Anna, your pick-up time is 10:30."));
    // Nobody receives a text with a hole in it.
    const QList<Item> items = m.recipients()->checkedItems();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().name, QStringLiteral("Anna Berg"));
    // Ben's check mark is hidden while he is unusable, not dropped: after the fallback he is
    // selected again without another setSelected.
    QVERIFY(!m.recipients()->isSelected(ben));

    // A reload keeps it so; a fallback gives the person back, checked as they were.
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(byName(m, "Ben Cole")->issueText(), QStringLiteral("No value for {pickup_TIME}."));
    // What follows the bar is used where the cell is empty. Ben gets "to be told", while a filled
    // cell such as Anna's keeps its value.
    m.composer()->setTemplate(QStringLiteral("Hi {first_name}, your pick-up time is {pickup_TIME|to be told}."));
    QTRY_VERIFY(!m.recipients()->renderingTexts());
    QVERIFY(byName(m, "Ben Cole")->usable);
    QVERIFY(!byName(m, "Ben Cole")->hasIssue());
    QCOMPARE(byName(m, "Ben Cole")->text, QStringLiteral("Hi Ben, your pick-up time is to be told."));
    QVERIFY(m.recipients()->isSelected(ben));
}

void SheetListsTest::unknownPlaceholdersAreWarnedOf()
{
    ModelFixture f;
    const QString path = QDir(f.home.path()).filePath(QStringLiteral("Members.csv"));
    writeFile(path, kMembers);
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    AppConfig c;
    c.spreadsheets = { { path, {}, {}, {}, {} } };
    // {table} matches the column "Table", but {Frist_name} matches neither a column nor a built-in
    // name, so it stays in the text as typed and is warned of.
    c.templates.insert(SheetList::idOf(path), QStringLiteral("Hi {Frist_name}, table {table}"));
    // The built-in {first_name} has to be spelled exactly, unlike a column's name, so {First Name}
    // is expected to be warned of in the address book's list.
    c.templates.insert(kAllContactsID, QStringLiteral("Hi {First Name}, table {table}"));
    QVERIFY(QDir().mkpath(f.home.dataFolder()) && c.save(f.home.configFile()));
    AppModel &m = f.makeModel();
    m.recipients()->selectList(SheetList::idOf(path));
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.composer()->placeholderWarnings(),
        QStringList { "{Frist_name} is not a placeholder of this list; it would be sent as written." });
    // The built-in placeholders come first, then the columns in the order of the file, with the
    // spelling of its header.
    QCOMPARE(m.composer()->placeholders(),
        (QStringList {
            "{first_name}", "{custom_note}", "{Member no}", "{Name}", "{Mobile}", "{Pickup time}", "{Table}" }));
    QCOMPARE(byName(m, "Anna Berg")->text, QStringLiteral("Hi {Frist_name}, table 7"));

    // In a list of the address book, a column's name is no placeholder either.
    m.recipients()->selectList(kAllContactsID);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.composer()->placeholderWarnings(),
        (QStringList { "{First Name} is not a placeholder of this list; it would be sent as written.",
            "{table} is not a placeholder of this list; it would be sent as written." }));
    QCOMPARE(m.composer()->placeholders(), (QStringList { "{first_name}", "{custom_note}" }));
}

void SheetListsTest::addingChoosingColumnsAndRemoving()
{
    ModelFixture f;
    const QString path = QDir(f.home.path()).filePath(QStringLiteral("Members.csv"));
    writeFile(path, kMembers);
    // Taken before the program sees the file and compared at the very end: adding, choosing
    // columns and removing must leave the file on disk exactly as it was.
    const QByteArray before = hashOf(path);
    AppModel &m = f.makeModel();
    RecipientsController &r = *m.recipients();
    ListsModel lists;
    lists.setController(&r);

    // Given as a URL here and as a plain path further down. Both have to lead to the same id, or
    // the second call would add the spreadsheet twice.
    r.addSpreadsheet(QUrl::fromLocalFile(path).toString());
    QCoro::waitFor(r.loadRecipientsTask());
    QCOMPARE(m.config().spreadsheets.size(), 1);
    QCOMPARE(m.config().selectedListId, SheetList::idOf(path));
    QVERIFY(r.isSpreadsheet());
    // Spreadsheets come after the address book's lists, so the added one is the last row; row 0
    // belongs to no section.
    const int row = lists.count() - 1;
    QCOMPARE(lists.listIdAt(row), SheetList::idOf(path));
    QCOMPARE(lists.data(lists.index(row), ListsModel::SectionRole).toString(), QStringLiteral("Spreadsheets"));
    QCOMPARE(lists.data(lists.index(row), ListsModel::CountRole).toString(), QStringLiteral("5"));
    QCOMPARE(lists.data(lists.index(0), ListsModel::SectionRole).toString(), QString());
    QCOMPARE(lists.windowTitle(), QStringLiteral("Members.csv"));
    // Adding it again chooses it, and adds nothing.
    r.addSpreadsheet(path);
    QCOMPARE(m.config().spreadsheets.size(), 1);

    QCoro::waitFor(r.openColumnsTask(SheetList::idOf(path)));
    ColumnsChoice &sheet = *r.columnsChoice();
    QVERIFY(sheet.isOpen());
    QCOMPARE(sheet.title(), QStringLiteral("Columns of Members.csv"));
    QCOMPARE(sheet.columns(), (QStringList { "Member no", "Name", "Mobile", "Pickup time", "Table" }));
    // Samples leave out empty cells and stop at three: Ben's missing time is passed over, and
    // Eve's 13:00 is no longer shown.
    QCOMPARE(sheet.samples().at(3), QStringLiteral("10:30, 11:00, 12:00"));
    QCOMPARE(sheet.phoneColumn(), 2);
    QCOMPARE(sheet.nameColumn(), 1);
    // No identity column is proposed, so -1 here means that people are told apart by number until
    // the user chooses a column.
    QCOMPARE(sheet.identityColumn(), -1);
    // The table number as the first name: nobody would choose it, and nobody could miss it.
    sheet.choose(2, 5, 2, 1); // the optional ones count "None" first
    QVERIFY(!sheet.isOpen());
    QCOMPARE(
        m.config().spreadsheets.first(), (AppConfig::Spreadsheet { path, "Mobile", "Table", "Name", "Member no" }));
    QCoro::waitFor(r.loadRecipientsTask());
    QCOMPARE(byName(m, "Anna Berg")->firstName, QStringLiteral("7"));
    // With an identity column chosen, a person's id is the list's id, "#" and the cell of that
    // column, which is 1 for Anna.
    QCOMPARE(byName(m, "Anna Berg")->id, SheetList::idOf(path) + QStringLiteral("#1"));

    // The removed spreadsheet was the selected list, so the selection has to fall back to All
    // Contacts, the one row left in the sidebar.
    r.removeSpreadsheet(SheetList::idOf(path));
    QCoro::waitFor(r.loadRecipientsTask());
    QVERIFY(m.config().spreadsheets.isEmpty());
    QCOMPARE(m.config().selectedListId, kAllContactsID);
    QCOMPARE(lists.count(), 1);
    QCOMPARE(hashOf(path), before);
}

void SheetListsTest::aFileThatGivesNobodyStaysInTheSidebar_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::addColumn<QString>("problem"); // how the sentence begins
    QTest::newRow("no column of numbers") << QByteArray("Name,Town\nAnna,Bonn\nBen,Köln\n")
                                          << QStringLiteral("No column of Members.csv holds phone numbers.");
    // An empty problem means that the sentence is not compared; the test then only asks that there
    // is one.
    QTest::newRow("no file") << QByteArray() << QString();
}

void SheetListsTest::aFileThatGivesNobodyStaysInTheSidebar()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    ModelFixture f;
    const QString path = addedSheet(f, bytes);
    QVERIFY(!path.isEmpty());
    AppModel &m = f.makeModel();
    m.recipients()->selectList(SheetList::idOf(path));
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.recipients()->spreadsheetLists().size(), 1);
    const ListInfo list = m.recipients()->spreadsheetLists().first();
    QVERIFY(!list.problem.isEmpty());
    if (!problem.isEmpty())
        QCOMPARE(list.problem, problem);
    QCOMPARE(list.count, 0);
    QVERIFY(m.recipients()->recipients().isEmpty());
    // A list that could not be read stays selected, so its problem remains in view and the user is
    // not moved to another list's people.
    QCOMPARE(m.config().selectedListId, SheetList::idOf(path));
}

// A machine with few cores gives the shared pool few threads; the read, which runs there itself, must not
// wait on that pool for the work it splits up.
void SheetListsTest::aListIsReadWhereTheSharedPoolHasOneThread()
{
    ModelFixture f;
    const QString path = addedSheet(f, kMembers);
    QVERIFY(!path.isEmpty());
    QThreadPool *shared = QThreadPool::globalInstance();
    const int threads = shared->maxThreadCount();
    // Set before the model is made, so that no read can start while the pool still has more
    // threads.
    shared->setMaxThreadCount(1);
    AppModel &m = f.makeModel();
    m.recipients()->selectList(SheetList::idOf(path));
    // The wait ends after ten seconds, so a read that blocks on the pool shows as a failure.
    // Waiting for the task itself would hang the test in that case.
    const bool read = QTest::qWaitFor([&] { return !m.recipients()->loading() && byName(m, "Anna Berg"); }, 10000);
    // Put back before the QVERIFY, which returns from the test when it fails; the pool is shared
    // by the whole process, and later tests would otherwise run with one thread.
    shared->setMaxThreadCount(threads);
    QVERIFY(read);
}

void SheetListsTest::aChangedFileIsReadAgain()
{
    ModelFixture f;
    const QString path = addedSheet(f, kMembers);
    QVERIFY(!path.isEmpty());
    AppModel &m = f.makeModel();
    m.recipients()->selectList(SheetList::idOf(path));
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.recipients()->recipients().size(), 5);
    QSignalSpy read(m.recipients(), &RecipientsController::recipientsChanged);
    // Saved as editors save: a new file renamed over the old one.
    writeFile(path + QStringLiteral(".tmp"), "Name,Mobile\nAnna Berg,555 123 0001\n");
    // QFile::rename does not replace an existing file, so the old one has to go first. For a
    // moment there is no file at the path, and the model must get over a read that falls into that
    // gap.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(path + QStringLiteral(".tmp"), path));
    QTRY_COMPARE(m.recipients()->recipients().size(), 1);
    // Let the first reload finish before writing again, so that the next change is noticed on its
    // own.
    QTRY_VERIFY(!m.recipients()->loading());
    // And written in place, once more.
    writeFile(path, "Name,Mobile\nAnna Berg,555 123 0001\nBen Cole,555 123 0002\n");
    // The rename put a different file at the path, so a watch that held on to the old one would
    // miss this write. Going from one person to two shows that the new file is watched too.
    QTRY_COMPARE(m.recipients()->recipients().size(), 2);
}

QTEST_MAIN(SheetListsTest)
#include "test_sheet_lists.moc"
