#include <AppConfig.h>
#include <Phone.h>
#include <PhoneRegion.h>
#include <QLocale>
#include <QTest>
#include <thread>
#include <vector>

class PhoneTest : public QObject
{
    Q_OBJECT

private slots:
    // The rules of the North American regions, which every number of the list below has always met.
    void initTestCase() { setPhoneRegion(QStringLiteral("US")); }
    void cleanup() { setPhoneRegion(QStringLiteral("US")); }
    void normalize_data();
    void normalize();
    void display_data();
    void display();
    void handleVariants_data();
    void handleVariants();

    void regions_data();
    void regions();
    void northAmericanRegionsKeepTheirRules_data();
    void northAmericanRegionsKeepTheirRules();
    void displayInRegion_data();
    void displayInRegion();
    void incompleteNumbers_data();
    void incompleteNumbers();
    void handleVariantsInRegion_data();
    void handleVariantsInRegion();
    void sameLine_data();
    void sameLine();
    void regionSetting_data();
    void regionSetting();
    void defaultRegionFollowsTheLocale_data();
    void defaultRegionFollowsTheLocale();
    void automaticRegionFollowsTheSendingNumber_data();
    void automaticRegionFollowsTheSendingNumber();
    void regionNames();
    void workersReadWhileTheRegionChanges();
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
    QTest::newRow("plus eight digits") << "+500 12345" << "+50012345";
    QTest::newRow("plus fifteen digits") << "+49 1234 5678 90123" << "+491234567890123";
    QTest::newRow("blanks and line breaks") << " \n\t555.123.4567 \r\n" << "+15551234567";
    QTest::newRow("plus not first") << "5+55 123 4567" << "+15551234567";
    QTest::newRow("plus with 9 digits falls to rules") << "+555123456" << "+555123456";
    // Digits of other scripts are read as the library reads them.
    QTest::newRow("full-width digits") << QString::fromUtf8("(５５５) １２３-４５６７") << "+15551234567";
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("٥٥٥١٢٣٤٥٦٧") << "+15551234567";
    QTest::newRow("devanagari digits") << QString::fromUtf8("१ ५५५ १२३ ४५६७") << "+15551234567";
    QTest::newRow("superscripts are no digits") << QString::fromUtf8("⁵⁵⁵¹²³⁴⁵⁶⁷") << "";
    // Where the rules keep what is left of a prefix, the number the library knows is given out stands.
    QTest::newRow("trunk zero in brackets after the country code") << "+44 (0)20 7946 0958" << "+442079460958";
    QTest::newRow("international prefix after plus") << "+011 44 20 7946 0958" << "+442079460958";
    QTest::newRow("Mexico's mobile 1") << "+52 1 55 1234 5678" << "+525512345678";
    QTest::newRow("trunk zero and a word the library can't read") << "+44 (0)20 7946 0958 ext. " << "+442079460958";
    // What breaks the plan's shape is no number.
    QTest::newRow("area code and exchange of zeros") << "(000) 000-0000" << "";
    QTest::newRow("area code beginning with 1") << "(123) 555-0143" << "";
    QTest::newRow("exchange beginning with 0") << "(202) 055-0143" << "";
    QTest::newRow("plus one and seven digits") << "+12345678" << "";
    QTest::newRow("plus one and fourteen digits") << "+123456789012345" << "";
    QTest::newRow("plus zero") << "+0 44 20 7946 0958" << "";
    QTest::newRow("a country code there is not") << "+999 1234 5678" << "";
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

void PhoneTest::regions_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // empty: no number
    QTest::addColumn<QString>("shown");
    QTest::newRow("US: national") << "US" << "(202) 555-0143" << "+12025550143" << "(202) 555-0143";
    QTest::newRow("US: trunk prefix") << "US" << "1 202 555 0143" << "+12025550143" << "(202) 555-0143";
    QTest::newRow("US: plus") << "US" << "+1 202-555-0143" << "+12025550143" << "(202) 555-0143";
    QTest::newRow("US: international prefix") << "US" << "011 44 20 7946 0958" << "+442079460958" << "+442079460958";
    QTest::newRow("US: 00 is not the prefix here") << "US" << "00 44 20 7946 0958" << "" << "";
    QTest::newRow("US: dots") << "US" << "202.555.0143" << "+12025550143" << "(202) 555-0143";
    QTest::newRow("US: too short") << "US" << "555-0143" << "" << "";
    QTest::newRow("US: too long") << "US" << "202 555 0143 99" << "" << "";
    QTest::newRow("US: letters spell the number") << "US" << "1-800-FLOWERS" << "+18003569377" << "(800) 356-9377";
    QTest::newRow("US: only letters") << "US" << "call me" << "" << "";
    QTest::newRow("US: extension") << "US" << "202-555-0143 ext. 12" << "+12025550143" << "(202) 555-0143";
    QTest::newRow("US: extension after plus") << "US" << "+1 202 555 0143 x12" << "+12025550143" << "(202) 555-0143";
    QTest::newRow("CA: national") << "CA" << "(416) 555-0199" << "+14165550199" << "(416) 555-0199";
    QTest::newRow("CA: trunk prefix") << "CA" << "1-416-555-0199" << "+14165550199" << "(416) 555-0199";
    QTest::newRow("CA: plus") << "CA" << "+1 416 555 0199" << "+14165550199" << "(416) 555-0199";
    QTest::newRow("CA: international prefix") << "CA" << "011 33 1 23 45 67 89" << "+33123456789" << "+33123456789";
    QTest::newRow("CA: too short") << "CA" << "416 555" << "" << "";
    QTest::newRow("CA: too long") << "CA" << "416 555 0199 123" << "" << "";
    QTest::newRow("CA: letters") << "CA" << "no number" << "" << "";
    QTest::newRow("CA: extension") << "CA" << "416-555-0199 ext 7" << "+14165550199" << "(416) 555-0199";
    QTest::newRow("GB: mobile") << "GB" << "07911 123456" << "+447911123456" << "07911 123456";
    QTest::newRow("GB: plus") << "GB" << "+44 7911 123456" << "+447911123456" << "07911 123456";
    QTest::newRow("GB: 00") << "GB" << "00 44 7911 123456" << "+447911123456" << "07911 123456";
    QTest::newRow("GB: trunk prefix in brackets after plus") << "GB" << "+44 (0)20 7946 0958" << "+442079460958"
                                                             << "020 7946 0958";
    QTest::newRow("GB: brackets and dashes") << "GB" << "(020) 7946-0958" << "+442079460958" << "020 7946 0958";
    QTest::newRow("GB: dots") << "GB" << "07911.123.456" << "+447911123456" << "07911 123456";
    QTest::newRow("GB: too short") << "GB" << "07911 123" << "" << "";
    QTest::newRow("GB: too long") << "GB" << "07911 123456 789" << "" << "";
    // Of the right length but outside the ranges given out: a digit missing, or the range kept for drama.
    QTest::newRow("GB: a digit missing") << "GB" << "07911 12345" << "" << "";
    QTest::newRow("GB: the range kept for drama") << "GB" << "07700 900123" << "" << "";
    QTest::newRow("GB: devanagari digits") << "GB" << QString::fromUtf8("०७९११ १२३४५६") << "+447911123456"
                                           << "07911 123456";
    // A hostile card's number field: refused as the library would, without running its patterns over it.
    QTest::newRow("GB: 100,000 characters") << "GB" << (QStringLiteral("07911 ") + QString(100000, QLatin1Char('9')))
                                            << "" << "";
    QTest::newRow("US: 100,000 characters with letters")
        << "US" << (QStringLiteral("+1 ") + QString(100000, QLatin1Char('x'))) << "" << "";
    QTest::newRow("GB: letters") << "GB" << "mobile" << "" << "";
    QTest::newRow("GB: extension") << "GB" << "020 7946 0958 ext. 123" << "+442079460958" << "020 7946 0958";
    QTest::newRow("GB: a zero left over from the international prefix") << "GB" << "000 4987 199" << "" << "";
    QTest::newRow("IT: the zero Italian numbers keep") << "IT" << "06 1234 5678" << "+390612345678" << "06 1234 5678";
    QTest::newRow("GB: a Mexican mobile of the old form") << "GB" << "0052 1 55 1234 5678" << "+525512345678"
                                                          << "+52 55 1234 5678";
    QTest::newRow("GB: a Mexican number the 1 makes too long") << "GB" << "0052)11143434567" << "" << "";
    QTest::newRow("GB: a US number") << "GB" << "+1 202 555 0143" << "+12025550143" << "+1 202-555-0143";
    QTest::newRow("DE: mobile") << "DE" << "0151 23456789" << "+4915123456789" << "01512 3456789";
    QTest::newRow("DE: landline") << "DE" << "030 123456" << "+4930123456" << "030 123456";
    QTest::newRow("DE: plus") << "DE" << "+49 30 123456" << "+4930123456" << "030 123456";
    QTest::newRow("DE: 00") << "DE" << "0049 151 23456789" << "+4915123456789" << "01512 3456789";
    QTest::newRow("DE: brackets and slash") << "DE" << "(030) 12/34/56" << "+4930123456" << "030 123456";
    QTest::newRow("DE: too short") << "DE" << "0151 2" << "" << "";
    QTest::newRow("DE: too long") << "DE" << "0151 234567890123" << "" << "";
    QTest::newRow("DE: a mobile with a digit missing") << "DE" << "0151 2345678" << "" << "";
    QTest::newRow("DE: full-width digits") << "DE" << QString::fromUtf8("０３０ １２３４５６") << "+4930123456"
                                           << "030 123456";
    QTest::newRow("DE: letters") << "DE" << "Handy" << "" << "";
    QTest::newRow("DE: extension") << "DE" << "030 123456 ext. 78" << "+4930123456" << "030 123456";
    QTest::newRow("DE: a French number") << "DE" << "+33 6 12 34 56 78" << "+33612345678" << "+33 6 12 34 56 78";
    QTest::newRow("FR: mobile") << "FR" << "06 12 34 56 78" << "+33612345678" << "06 12 34 56 78";
    QTest::newRow("FR: plus") << "FR" << "+33 6 12 34 56 78" << "+33612345678" << "06 12 34 56 78";
    QTest::newRow("FR: 00") << "FR" << "0033 6 12 34 56 78" << "+33612345678" << "06 12 34 56 78";
    QTest::newRow("FR: dots") << "FR" << "06.12.34.56.78" << "+33612345678" << "06 12 34 56 78";
    QTest::newRow("FR: trunk prefix in brackets after plus") << "FR" << "+33 (0)6 12 34 56 78" << "+33612345678"
                                                             << "06 12 34 56 78";
    QTest::newRow("FR: too short") << "FR" << "06 12 34" << "" << "";
    QTest::newRow("FR: too long") << "FR" << "06 12 34 56 78 90" << "" << "";
    QTest::newRow("FR: letters") << "FR" << "portable" << "" << "";
    QTest::newRow("FR: an extension word it does not know") << "FR" << "01 23 45 67 89 poste 12" << "" << "";
    QTest::newRow("IN: mobile") << "IN" << "98765 43210" << "+919876543210" << "098765 43210";
    QTest::newRow("IN: trunk prefix") << "IN" << "098765 43210" << "+919876543210" << "098765 43210";
    QTest::newRow("IN: plus") << "IN" << "+91 98765 43210" << "+919876543210" << "098765 43210";
    QTest::newRow("IN: 00") << "IN" << "0091 98765-43210" << "+919876543210" << "098765 43210";
    QTest::newRow("IN: too short") << "IN" << "98765" << "" << "";
    QTest::newRow("IN: too long") << "IN" << "98765 43210 123" << "" << "";
    QTest::newRow("IN: letters") << "IN" << "mobile" << "" << "";
    QTest::newRow("IN: extension") << "IN" << "98765 43210 ext. 5" << "+919876543210" << "098765 43210";
    QTest::newRow("AU: mobile") << "AU" << "0412 345 678" << "+61412345678" << "0412 345 678";
    QTest::newRow("AU: landline") << "AU" << "(02) 9876 5432" << "+61298765432" << "(02) 9876 5432";
    QTest::newRow("AU: plus") << "AU" << "+61 412 345 678" << "+61412345678" << "0412 345 678";
    QTest::newRow("AU: international prefix") << "AU" << "0011 61 412 345 678" << "+61412345678" << "0412 345 678";
    QTest::newRow("AU: too short") << "AU" << "0412 345" << "" << "";
    QTest::newRow("AU: too long") << "AU" << "0412 345 678 901" << "" << "";
    QTest::newRow("AU: letters") << "AU" << "mobile" << "" << "";
    QTest::newRow("AU: extension") << "AU" << "(02) 9876 5432 ext 9" << "+61298765432" << "(02) 9876 5432";
    QTest::newRow("BR: mobile") << "BR" << "(11) 91234-5678" << "+5511912345678" << "(11) 91234-5678";
    QTest::newRow("BR: plus") << "BR" << "+55 11 91234 5678" << "+5511912345678" << "(11) 91234-5678";
    QTest::newRow("BR: trunk prefix") << "BR" << "011 91234-5678" << "+5511912345678" << "(11) 91234-5678";
    QTest::newRow("BR: trunk prefix and carrier") << "BR" << "0 21 11 91234-5678" << "+5511912345678"
                                                  << "(11) 91234-5678";
    QTest::newRow("BR: international prefix with carrier") << "BR" << "0021 55 11 91234 5678" << "+5511912345678"
                                                           << "(11) 91234-5678";
    QTest::newRow("BR: too short") << "BR" << "91234-56" << "" << "";
    QTest::newRow("BR: too long") << "BR" << "(11) 91234-5678-90" << "" << "";
    QTest::newRow("BR: letters") << "BR" << "celular" << "" << "";
    QTest::newRow("BR: an extension word it does not know") << "BR" << "(11) 3456-7890 ramal 12" << "" << "";
    QTest::newRow("JP: mobile") << "JP" << "090-1234-5678" << "+819012345678" << "090-1234-5678";
    QTest::newRow("JP: landline") << "JP" << "03-1234-5678" << "+81312345678" << "03-1234-5678";
    QTest::newRow("JP: plus") << "JP" << "+81 90 1234 5678" << "+819012345678" << "090-1234-5678";
    QTest::newRow("JP: international prefix") << "JP" << "010 81 90 1234 5678" << "+819012345678" << "090-1234-5678";
    QTest::newRow("JP: brackets") << "JP" << "(03) 1234-5678" << "+81312345678" << "03-1234-5678";
    QTest::newRow("JP: outside the ranges") << "JP" << "+81 10 4909 910" << "" << "";
    QTest::newRow("JP: too short") << "JP" << "090-1234" << "" << "";
    QTest::newRow("JP: too long") << "JP" << "090-1234-5678-9" << "" << "";
    QTest::newRow("JP: letters") << "JP" << "keitai" << "" << "";
    QTest::newRow("JP: extension") << "JP" << "03-1234-5678 ext. 3" << "+81312345678" << "03-1234-5678";
}

void PhoneTest::regions()
{
    QFETCH(QString, region);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(QString, shown);
    setPhoneRegion(region);
    const auto n = normalizedPhone(input);
    QCOMPARE(n.value_or(QString()), expected);
    if (n) {
        QCOMPARE(displayPhone(*n), shown);
        QCOMPARE(normalizedPhone(*n), n);
    }
}

// The rules that made the normalised numbers stored in settings and run logs hold in every North American
// region, not only the United States.
void PhoneTest::northAmericanRegionsKeepTheirRules_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    for (const char *region : { "CA", "JM", "PR" }) {
        QTest::addRow("%s: plus and ten digits", region) << region << "+5551234567" << "+5551234567";
        QTest::addRow("%s: plus and nine digits", region) << region << "+555123456" << "+555123456";
        QTest::addRow("%s: ten digits", region) << region << "555.123.4567" << "+15551234567";
        QTest::addRow("%s: other scripts", region) << region << QString::fromUtf8("٥٥٥١٢٣٤٥٦٧") << "+15551234567";
        QTest::addRow("%s: seven digits", region) << region << "555-1234" << "";
        QTest::addRow("%s: trunk zero after the country code", region) << region << "+33 (0)6 12 34 56 78"
                                                                       << "+33612345678";
        QTest::addRow("%s: no area code", region) << region << "(000) 000-0000" << "";
    }
}

void PhoneTest::northAmericanRegionsKeepTheirRules()
{
    QFETCH(QString, region);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    setPhoneRegion(region);
    QCOMPARE(normalizedPhone(input).value_or(QString()), expected);
    QCOMPARE(displayPhone(QStringLiteral("+15551234567")), QStringLiteral("(555) 123-4567"));
    QCOMPARE(displayPhone(QStringLiteral("+442079460958")), QStringLiteral("+442079460958"));
}

// Numbers kept in a run log or the settings are shown too, also those that no region reads as usable.
void PhoneTest::displayInRegion_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("shown");
    QTest::newRow("JP: outside the ranges, shown so it dials") << "JP" << "+81104909910" << "+81 104-90-9910";
    // The library formats Mexico's old mobile form without the 1 its parser keeps: shown as stored instead.
    QTest::newRow("GB: a Mexican mobile of the old form") << "GB" << "+5211143434567" << "+5211143434567";
    QTest::newRow("GB: the range kept for drama") << "GB" << "+447700900123" << "07700 900123";
    QTest::newRow("DE: a fictional US number") << "DE" << "+15551234567" << "+1 555-123-4567";
}

void PhoneTest::displayInRegion()
{
    QFETCH(QString, region);
    QFETCH(QString, number);
    setPhoneRegion(region);
    QTEST(displayPhone(number), "shown");
}

void PhoneTest::incompleteNumbers_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("problem"); // empty: nothing to say
    QTest::newRow("GB: a digit missing")
        << "GB" << " 07911 12345 " << "07911 12345 doesn't look like a complete number for the United Kingdom.";
    QTest::newRow("DE: a British number")
        << "DE" << "+44 7911 12345" << "+44 7911 12345 doesn't look like a complete number for the United Kingdom.";
    QTest::newRow("DE: a digit missing")
        << "DE" << "0151 2345678" << "0151 2345678 doesn't look like a complete number for Germany.";
    QTest::newRow("GB: a number") << "GB" << "07911 123456" << "";
    QTest::newRow("GB: far too short") << "GB" << "079" << "";
    QTest::newRow("GB: no number at all") << "GB" << "call me" << "";
    // In North America the plan's rules decide, and what they refuse is simply no number.
    QTest::newRow("US: a digit missing") << "US" << "(202) 555-014" << "";
    QTest::newRow("US: a British number with a digit missing") << "US" << "+44 7911 12345" << "";
}

void PhoneTest::incompleteNumbers()
{
    QFETCH(QString, region);
    QFETCH(QString, written);
    QFETCH(QString, problem);
    setPhoneRegion(region);
    QCOMPARE(phoneNumberProblem(written).value_or(QString()), problem);
    if (!problem.isEmpty())
        QVERIFY(!normalizedPhone(written));
}

void PhoneTest::handleVariantsInRegion_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("CA keeps the national forms") << "CA"
        << "+14165550199" << QStringList { "+14165550199", "14165550199", "4165550199" };
    QTest::newRow("GB looks up E.164") << "GB" << "+447700900123" << QStringList { "+447700900123" };
    QTest::newRow("JP, a US number") << "JP" << "+12025550143" << QStringList { "+12025550143" };
}

void PhoneTest::handleVariantsInRegion()
{
    QFETCH(QString, region);
    QFETCH(QString, input);
    QFETCH(QStringList, expected);
    setPhoneRegion(region);
    QCOMPARE(phoneHandleVariants(input), expected);
}

void PhoneTest::sameLine_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal text") << "US" << "+15551234567" << "+15551234567" << true;
    QTest::newRow("two numbers") << "US" << "+15551234567" << "+15551234568" << false;
    QTest::newRow("written with blanks") << "GB" << "+447911123456" << "+44 7911 123456" << true;
    QTest::newRow("the trunk zero of another country") << "US" << "+44 (0)20 7946 0958" << "+442079460958" << true;
    QTest::newRow("trunk prefix kept after the country code") << "DE" << "+49 (0)30 123456" << "+4930123456" << true;
    QTest::newRow("same e-mail account") << "GB" << "me@icloud.com" << "me@icloud.com" << true;
    QTest::newRow("e-mail with the number's digits") << "US" << "5551234567@x.com" << "+15551234567" << false;
    QTest::newRow("a number is not its national digits") << "US" << "+15551234567" << "5551234567" << false;
    QTest::newRow("no line") << "US" << "" << "+15551234567" << false;
}

void PhoneTest::sameLine()
{
    QFETCH(QString, region);
    QFETCH(QString, a);
    QFETCH(QString, b);
    setPhoneRegion(region);
    QTEST(::sameLine(a, b), "same");
    QTEST(::sameLine(b, a), "same");
}

void PhoneTest::regionSetting_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("region");
    QTest::newRow("capitals") << "GB" << "GB";
    QTest::newRow("small letters") << "de" << "DE";
    QTest::newRow("empty is the default") << "" << "US";
    QTest::newRow("unknown is the default") << "XX" << "US";
    QTest::newRow("not two letters") << "GBR" << "US";
    QTest::newRow("non-geographic code") << "001" << "US";
}

void PhoneTest::regionSetting()
{
    QFETCH(QString, given);
    QLocale::setDefault(QLocale::c());
    setPhoneRegion(QStringLiteral("JP"));
    setPhoneRegion(given);
    QTEST(phoneRegion(), "region");
}

void PhoneTest::defaultRegionFollowsTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("region");
    QTest::newRow("German in Germany") << QLocale(QLocale::German, QLocale::Germany) << "DE";
    QTest::newRow("English in India") << QLocale(QLocale::English, QLocale::India) << "IN";
    QTest::newRow("Portuguese in Brazil") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "BR";
    QTest::newRow("no territory") << QLocale::c() << "US";
    QTest::newRow("a territory without numbers") << QLocale(QLocale::English, QLocale::Europe) << "US";
}

void PhoneTest::defaultRegionFollowsTheLocale()
{
    QFETCH(QLocale, locale);
    const QLocale before;
    QLocale::setDefault(locale);
    const QString region = defaultPhoneRegion();
    setPhoneRegion(QString());
    const QString set = phoneRegion();
    QLocale::setDefault(before);
    QTEST(region, "region");
    QTEST(set, "region");
}

void PhoneTest::automaticRegionFollowsTheSendingNumber_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("sendingNumber");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("number"); // "(555) 123-4567" read in the region
    const QLocale britain(QLocale::English, QLocale::UnitedKingdom);
    const QLocale usa(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("a US line under a British locale") << britain << "" << "+12025550143" << "US" << "+15551234567";
    QTest::newRow("no line: the locale") << britain << "" << "" << "GB" << "+445551234567";
    QTest::newRow("a British line in the United States") << usa << "" << "+447911123456" << "GB" << "+445551234567";
    QTest::newRow("Canada shares the line's country code")
        << QLocale(QLocale::English, QLocale::Canada) << "" << "+12025550143" << "CA" << "+15551234567";
    QTest::newRow("a chosen region wins") << britain << "de" << "+12025550143" << "DE" << "+495551234567";
    QTest::newRow("an unknown choice is none") << britain << "XX" << "+12025550143" << "US" << "+15551234567";
    QTest::newRow("a line of no country") << britain << "" << "+80012345678" << "GB" << "+445551234567";
    QTest::newRow("a line of no country code there is") << britain << "" << "+9991234567" << "GB" << "+445551234567";
}

void PhoneTest::automaticRegionFollowsTheSendingNumber()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, chosen);
    QFETCH(QString, sendingNumber);
    const QLocale before;
    QLocale::setDefault(locale);
    AppConfig config;
    config.setPhoneRegionText(chosen);
    config.senderNumber = sendingNumber;
    usePhoneRegionOf(config);
    const QString region = phoneRegion();
    const QString number = normalizedPhone(QStringLiteral("(555) 123-4567")).value_or(QString());
    QLocale::setDefault(before);
    QTEST(region, "region");
    QTEST(number, "number");
}

void PhoneTest::regionNames()
{
    const QList<PhoneRegionName> names = phoneRegionNames();
    auto named = [&](const QString &code) {
        for (const PhoneRegionName &n : names) {
            if (n.code == code)
                return n.name;
        }
        return QString();
    };
    QCOMPARE(named(QStringLiteral("GB")), QStringLiteral("United Kingdom"));
    QCOMPARE(named(QStringLiteral("DE")), QStringLiteral("Germany"));
    QCOMPARE(named(QStringLiteral("US")), QStringLiteral("United States"));
    for (qsizetype i = 1; i < names.size(); ++i)
        QVERIFY2(names[i - 1].name.compare(names[i].name, Qt::CaseInsensitive) <= 0, qPrintable(names[i].name));
    for (const PhoneRegionName &n : names) {
        setPhoneRegion(n.code);
        QCOMPARE(phoneRegion(), n.code);
    }
}

// Lists are analysed on worker threads while the settings window may change the region: every answer is one
// region's answer, whole.
void PhoneTest::workersReadWhileTheRegionChanges()
{
    const QString text = QStringLiteral("07911 123456");
    setPhoneRegion(QStringLiteral("GB"));
    const QString inGB = normalizedPhone(text).value_or(QString());
    const QString shownInGB = displayPhone(inGB);
    setPhoneRegion(QStringLiteral("AU"));
    const QString inAU = normalizedPhone(text).value_or(QString());
    const QString shownInAU = displayPhone(inGB);
    QVERIFY(!inGB.isEmpty() && inGB != inAU && shownInGB != shownInAU);

    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                const QString n = normalizedPhone(text).value_or(QString());
                const QString shown = displayPhone(inGB);
                if ((n != inGB && n != inAU) || (shown != shownInGB && shown != shownInAU))
                    wrong.fetch_add(1);
            }
        });
    }
    // Australia through the settings' sending number, decided by whichever reader comes first.
    AppConfig inAustralia;
    inAustralia.senderNumber = QStringLiteral("+61412345678");
    for (int i = 0; i < 2000; ++i) {
        if (i % 2)
            setPhoneRegion(QStringLiteral("GB"));
        else
            usePhoneRegionOf(inAustralia);
    }
    stop.store(true);
    for (std::thread &t : workers)
        t.join();
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(PhoneTest)
#include "test_phone.moc"
