#include <Phone.h>
#include <QTest>

class PhoneTest : public QObject
{
    Q_OBJECT

private slots:
    void normalize_data();
    void normalize();
    void display_data();
    void display();
    void handleVariants_data();
    void handleVariants();
};

void PhoneTest::normalize_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // empty: no result
    QTest::newRow("brackets") << "(555) 123-4567" << "+15551234567";
    QTest::newRow("leading 1") << "1 555 123 4567" << "+15551234567";
    QTest::newRow("plus one") << "+1 (555) 123-4567" << "+15551234567";
    QTest::newRow("UK") << "+44 20 7946 0958" << "+442079460958";
    QTest::newRow("plus ten digits keeps them") << "+5551234567" << "+5551234567";
    QTest::newRow("seven digits") << "555-1234" << "";
    QTest::newRow("eleven not starting with 1") << "2 555 123 4567" << "";
    QTest::newRow("plus three digits") << "+123" << "";
    QTest::newRow("plus sixteen digits") << "+1234567890123456" << "";
    QTest::newRow("plus eight digits") << "+12345678" << "+12345678";
    QTest::newRow("plus fifteen digits") << "+123456789012345" << "+123456789012345";
    QTest::newRow("blanks and line breaks") << " \n\t555.123.4567 \r\n" << "+15551234567";
    QTest::newRow("plus not first") << "5+55 123 4567" << "+15551234567";
    QTest::newRow("plus with 9 digits falls to rules") << "+555123456" << "+555123456";
    QTest::newRow("full-width digits only") << QString::fromUtf8("５５５１２３４５６７") << "";
    QTest::newRow("arabic-indic digits dropped") << QString::fromUtf8("٥٥٥١٢٣٤٥٦٧") << "";
    QTest::newRow("letters") << "call me" << "";
    QTest::newRow("empty") << "" << "";
}

void PhoneTest::normalize()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const auto n = normalizedPhone(input);
    if (expected.isEmpty())
        QVERIFY2(!n, qPrintable(n.value_or(QString())));
    else
        QCOMPARE(n.value_or(QString()), expected);
}

void PhoneTest::display_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("north american") << "+15551234567" << "(555) 123-4567";
    QTest::newRow("UK unchanged") << "+442079460958" << "+442079460958";
    QTest::newRow("12 chars not +1") << "+4420794609" << "+4420794609";
    QTest::newRow("e-mail unchanged") << "me@example.com" << "me@example.com";
    QTest::newRow("+1 too long") << "+155512345678" << "+155512345678";
}

void PhoneTest::display()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(displayPhone(input), expected);
}

void PhoneTest::handleVariants_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("+1") << "+15551234567" << QStringList{"+15551234567", "15551234567", "5551234567"};
    QTest::newRow("UK") << "+442079460958" << QStringList{"+442079460958", "442079460958"};
    QTest::newRow("no plus repeats") << "5551234567" << QStringList{"5551234567", "5551234567"};
}

void PhoneTest::handleVariants()
{
    QFETCH(QString, input);
    QFETCH(QStringList, expected);
    QCOMPARE(phoneHandleVariants(input), expected);
}

QTEST_GUILESS_MAIN(PhoneTest)
#include "test_phone.moc"
