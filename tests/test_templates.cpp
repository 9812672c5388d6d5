#include <QRegularExpression>
#include <QTest>
#include <Templates.h>

class TemplatesTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultTemplateIsByteForByte();
    void versions_data();
    void versions();
    void versionIndexIsFnv1a();
    void render_data();
    void render();
    void personalisation_data();
    void personalisation();
    void columnPlaceholders_data();
    void columnPlaceholders();
    void unknownPlaceholders_data();
    void unknownPlaceholders();
    void placeholdersOffered();
};

void TemplatesTest::defaultTemplateIsByteForByte()
{
    const QByteArray bytes = defaultTemplate().toUtf8();
    QCOMPARE(bytes.size(), 234);
    QVERIFY(!bytes.endsWith('\n'));
    QCOMPARE(bytes.count('\n'), 2);
    QCOMPARE(::versions(defaultTemplate()).size(), 2);
    // Every list without its own message starts with it, so it is signed by nobody: no name of a sender.
    for (const QString &v : ::versions(defaultTemplate())) {
        QVERIFY2(!v.contains(QRegularExpression(QStringLiteral("\\bK\\b|it's [A-Z]|[A-Z]\\w* here\\."))),
            qPrintable(v));
    }
}

void TemplatesTest::versions_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("single") << "  Hello there \n" << QStringList{"Hello there"};
    QTest::newRow("two") << "A\n---\nB" << QStringList{"A", "B"};
    QTest::newRow("separator with blanks") << "A\n  \t---  \nB" << QStringList{"A", "B"};
    QTest::newRow("four hyphens stay text") << "A\n----\nB" << QStringList{"A\n----\nB"};
    QTest::newRow("trailing separator") << "A\n---\nB\n---" << QStringList{"A", "B"};
    QTest::newRow("leading and doubled") << "---\nA\n---\n---\nB" << QStringList{"A", "B"};
    QTest::newRow("only separators") << " \n---\n  \n---\n" << QStringList{};
    QTest::newRow("inner lines kept") << "Line 1\nLine 2\n---\nX" << QStringList{"Line 1\nLine 2", "X"};
    QTest::newRow("hyphens inside a line") << "a --- b" << QStringList{"a --- b"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TemplatesTest::versions()
{
    QFETCH(QString, tmpl);
    QFETCH(QStringList, expected);
    QCOMPARE(::versions(tmpl), expected);
}

void TemplatesTest::versionIndexIsFnv1a()
{
    // Reference values of 64-bit FNV-1a.
    QCOMPARE(versionIndex(QString(), 1000), int(0xcbf29ce484222325ULL % 1000));
    QCOMPARE(versionIndex(QStringLiteral("a"), 1000), int(0xaf63dc4c8601ec8cULL % 1000));
    QCOMPARE(versionIndex(QStringLiteral("foobar"), 7), int(0x85944171f73967e8ULL % 7));
    QCOMPARE(versionIndex(QStringLiteral("+15551234567"), 1), 0);
    // Non-ASCII keys hash their UTF-8 bytes.
    quint64 h = 0xcbf29ce484222325ULL;
    for (unsigned char b : QByteArray("\xc3\xa9")) {
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    QCOMPARE(versionIndex(QString::fromUtf8("é"), 97), int(h % 97));
}

void TemplatesTest::render_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no note") << "Hey {first_name}!{custom_note}" << "Sam" << "" << "Hey Sam!";
    QTest::newRow("note trimmed, one space") << "Hey {first_name}!{custom_note}" << "Sam" << "  See you Friday.  "
                                             << "Hey Sam! See you Friday.";
    QTest::newRow("blank note is no note") << "Hi{custom_note}" << "Sam" << "   " << "Hi";
    QTest::newRow("only a note, none given") << "{custom_note}" << "Sam" << "" << "";
    QTest::newRow("other case is not a placeholder") << "Hi {First_Name}{Custom_Note}" << "Sam" << "x"
                                                     << "Hi {First_Name}{Custom_Note}";
    QTest::newRow("every occurrence") << "{first_name} {first_name}" << "Jo" << "" << "Jo Jo";
    QTest::newRow("unknown braces stay") << "Hi {nickname}" << "Jo" << "" << "Hi {nickname}";
    QTest::newRow("result trimmed") << "{first_name}\n" << "Jo" << "" << "Jo";
    // What a placeholder stands for is sent as written, never read for placeholders again.
    QTest::newRow("a first name holding the note's placeholder") << "Hi {first_name}!{custom_note}" << "{custom_note}"
                                                                 << "See you Friday!"
                                                                 << "Hi {custom_note}! See you Friday!";
    QTest::newRow("a note holding the name's placeholder") << "{first_name}:{custom_note}" << "Sam"
                                                           << "Ask {first_name} too" << "Sam: Ask {first_name} too";
    QTest::newRow("placeholders back to back") << "{custom_note}{first_name}{custom_note}" << "Jo" << "x"
                                               << "xJo x";
}

void TemplatesTest::render()
{
    QFETCH(QString, version);
    QFETCH(QString, firstName);
    QFETCH(QString, note);
    QFETCH(QString, expected);
    QCOMPARE(renderText({version}, QStringLiteral("+15551234567"), firstName, note), expected);
    QCOMPARE(renderText({}, QStringLiteral("+15551234567"), firstName, note), QString());
}

void TemplatesTest::personalisation_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<bool>("personal");
    QTest::newRow("first name") << "Hi {first_name}" << true;
    QTest::newRow("note") << "Hi{custom_note}" << true;
    QTest::newRow("versions") << "A\n---\nB" << true;
    QTest::newRow("plain") << "Hello all" << false;
    QTest::newRow("one version with separators") << "---\nHello\n---" << false;
}

void TemplatesTest::personalisation()
{
    QFETCH(QString, tmpl);
    QFETCH(bool, personal);
    QCOMPARE(templateIsPersonalised(tmpl), personal);
}

namespace {

const PlaceholderColumns kColumns(
    { QStringLiteral("Pickup time"), QStringLiteral("first_name"), QStringLiteral("Table"), QStringLiteral("Amount") });

} // namespace

void TemplatesTest::columnPlaceholders_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("values"); // in kColumns' order; the first name is the second value's last word
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("missing");
    const QStringList row { QStringLiteral("10:30"), QStringLiteral("Column's Sam"), QStringLiteral("7"),
        QStringLiteral("12,50") };
    QTest::newRow("as written") << "Pick-up at {Pickup time}" << row << "Pick-up at 10:30"
                                << "";
    QTest::newRow("case and underscores alike")
        << "{pickup_time} {PICKUP TIME} {Pickup_Time}" << row << "10:30 10:30 10:30"
        << "";
    QTest::newRow("the first name wins over a column of its name") << "Hi {first_name}" << row << "Hi Sam"
                                                                   << "";
    QTest::newRow("the column under another spelling") << "Hi {First Name}" << row << "Hi Column's Sam"
                                                       << "";
    QTest::newRow("fallback unused") << "Table {Table|any}" << row << "Table 7"
                                     << "";
    QTest::newRow("fallback for an empty cell")
        << "Table {Table|to be told}, {Amount}" << QStringList { "10:30", "", "", "3" } << "Table to be told, 3"
        << "";
    QTest::newRow("empty fallback") << "Table{Table|}." << QStringList { "10:30", "", "", "3" } << "Table."
                                    << "";
    QTest::newRow("an empty cell without fallback: no text")
        << "Your pick-up time is {Pickup time}." << QStringList { "", "", "7", "3" } << ""
        << "{Pickup time}";
    QTest::newRow("the placeholder as written is named")
        << "{Amount} at {pickup_TIME}" << QStringList { "", "", "7", "3" } << ""
        << "{pickup_TIME}";
    QTest::newRow("an empty first name without fallback") << "Hi {first_name}" << QStringList { "", "", "", "" } << ""
                                                          << "{first_name}";
    QTest::newRow("an empty first name with fallback")
        << "Hi {first_name|there}" << QStringList { "", "", "", "" } << "Hi there"
        << "";
    QTest::newRow("a row shorter than the columns") << "{Table|-}" << QStringList { "1" } << "-"
                                                    << "";
    QTest::newRow("unknown braces stay") << "{Frist_name} {Pickup time" << row << "{Frist_name} {Pickup time"
                                         << "";
    QTest::newRow("braces across a line break") << "{Table\n} {Table}" << row << "{Table\n} 7"
                                                << "";
    QTest::newRow("a cell holding a placeholder is sent as written")
        << "{Table}{Amount}" << QStringList { "", "", "{Amount}", "x" } << "{Amount}x"
        << "";
    QTest::newRow("the note keeps its space") << "See you!{custom_note}" << row << "See you! bring cake"
                                              << "";
}

void TemplatesTest::columnPlaceholders()
{
    QFETCH(QString, version);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QFETCH(QString, missing);
    const QString firstName = values.value(1).section(QLatin1Char(' '), -1);
    const RenderedText t = renderText(
        { version }, QStringLiteral("+15551234567"), firstName, QStringLiteral("bring cake"), kColumns, values);
    QCOMPARE(t.text, expected);
    QCOMPARE(t.missing, missing);
}

void TemplatesTest::unknownPlaceholders_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<bool>("withColumns");
    QTest::addColumn<QStringList>("unknown");
    QTest::newRow("a misspelt first name") << "Hi {Frist_name}, {first_name}" << true << QStringList { "{Frist_name}" };
    QTest::newRow("in a list of the address book")
        << "Hi {First Name}{custom_note}" << false << QStringList { "{First Name}" };
    QTest::newRow("the same column spelt in a list of the address book")
        << "{pickup_time}" << false << QStringList { "{pickup_time}" };
    QTest::newRow("columns and fallbacks are placeholders")
        << "{pickup_time} {Table|none} {first_name|you} {custom_note}" << true << QStringList();
    QTest::newRow("each once, in order") << "{b} {a} {b}\n---\n{c}" << true << QStringList { "{b}", "{a}", "{c}" };
    QTest::newRow("empty braces are no name") << "{} { }" << true << QStringList();
    QTest::newRow("the note takes no fallback") << "{custom_note|none}" << true << QStringList { "{custom_note|none}" };
}

void TemplatesTest::unknownPlaceholders()
{
    QFETCH(QString, tmpl);
    QFETCH(bool, withColumns);
    QFETCH(QStringList, unknown);
    QCOMPARE(::unknownPlaceholders(tmpl, withColumns ? kColumns : PlaceholderColumns()), unknown);
}

void TemplatesTest::placeholdersOffered()
{
    QCOMPARE(placeholdersOf(PlaceholderColumns()), (QStringList { "{first_name}", "{custom_note}" }));
    // A column named like the first name is reached through the first name's own placeholder; a header
    // written twice is offered once.
    const PlaceholderColumns columns({ "Mobile", "First name", "Pickup time", "pickup_time" });
    QCOMPARE(placeholdersOf(columns), (QStringList { "{first_name}", "{custom_note}", "{Mobile}", "{Pickup time}" }));
    QCOMPARE(unknownPlaceholderWarning(QStringLiteral("{Frist_name}")),
        QStringLiteral("{Frist_name} is not a placeholder of this list; it would be sent as written."));
}

QTEST_GUILESS_MAIN(TemplatesTest)
#include "test_templates.moc"
