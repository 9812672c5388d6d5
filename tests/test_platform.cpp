#include <ContactStore.h>
#include <ContactsService.h>
#include <MemoryContactStore.h>
#include <PrivacySettingsAddress.h>
#include <QTest>
#include <SystemPhoneLabel.h>

// The decisions of the system layer that every address book and every system shares: what a phone label's
// text stands for, and which System Settings address a system knows.
class PlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void systemPhoneLabel_data();
    void systemPhoneLabel();
    void labelTextsRankLikeSystemLabels();
    void privacySettingsAddress_data();
    void privacySettingsAddress();
};

void PlatformTest::systemPhoneLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label"); // empty: the user's own label

    // The stored forms the macOS address book gives its labels.
    QTest::newRow("mobile constant") << "_$!<Mobile>!$_" << ContactStore::labelMobile;
    QTest::newRow("iPhone constant") << "iPhone" << ContactStore::labelIPhone;
    QTest::newRow("main constant") << "_$!<Main>!$_" << ContactStore::labelMain;
    QTest::newRow("home constant") << "_$!<Home>!$_" << ContactStore::labelHome;
    QTest::newRow("work constant") << "_$!<Work>!$_" << ContactStore::labelWork;
    QTest::newRow("home fax constant") << "_$!<HomeFAX>!$_" << ContactStore::labelHomeFax;
    QTest::newRow("other constant") << "_$!<Other>!$_" << ContactStore::labelOther;
    QTest::newRow("iPhone in brackets") << "_$!<iPhone>!$_" << ContactStore::labelIPhone;
    // The names they are shown by, as exports and synced accounts write them.
    QTest::newRow("mobile") << "mobile" << ContactStore::labelMobile;
    QTest::newRow("Mobile") << "Mobile" << ContactStore::labelMobile;
    QTest::newRow("cell") << "CELL" << ContactStore::labelMobile;
    QTest::newRow("iphone in lower case") << "iphone" << ContactStore::labelIPhone;
    QTest::newRow("main in capitals") << "MAIN" << ContactStore::labelMain;
    QTest::newRow("home with blanks") << "  home " << ContactStore::labelHome;
    QTest::newRow("work") << "Work" << ContactStore::labelWork;
    // The user's own texts, and system labels the system shows by a name of its own.
    QTest::newRow("custom") << "Gym" << QString();
    QTest::newRow("custom beginning with a kind") << "Mobile Work" << QString();
    QTest::newRow("pager constant") << "_$!<Pager>!$_" << QString();
    QTest::newRow("empty") << "" << QString();
}

void PlatformTest::systemPhoneLabel()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    const std::optional<QString> found = ::systemPhoneLabel(text);
    QCOMPARE(found.value_or(QString()), label);
}

void PlatformTest::labelTextsRankLikeSystemLabels()
{
    // A store that hands its labels through the mapping gets the same choice of number as one that stores
    // the system's constants: "mobile" written as text still comes before a main number listed first.
    auto label = [](const QString &text) { return std::optional<QString>(::systemPhoneLabel(text).value_or(text)); };
    ContactsService service(std::make_unique<MemoryContactStore>());
    StoreContact c;
    c.identifier = "x";
    c.phoneNumbers = { { label("_$!<Main>!$_"), "555 000 0003" }, { label("Gym"), "555 000 0007" },
        { label("mobile"), "555 000 0001" } };
    const auto best = service.bestPhone(c);
    QVERIFY(best);
    QCOMPARE(best->number, QStringLiteral("+15550000001"));
    QCOMPARE(best->label, QStringLiteral("mobile"));
}

void PlatformTest::privacySettingsAddress_data()
{
    QTest::addColumn<QOperatingSystemVersion>("system");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("address");

    const QString older = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
    const QString newer = QStringLiteral("x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?");
    using V = QOperatingSystemVersion;
    QTest::newRow("Catalina") << V(V::MacOS, 10, 15) << "Privacy_AllFiles" << older + "Privacy_AllFiles";
    QTest::newRow("Big Sur seen as 10.16") << V(V::MacOS, 10, 16) << "Privacy_AllFiles" << older + "Privacy_AllFiles";
    QTest::newRow("Monterey 12.7") << V(V::MacOS, 12, 7) << "Privacy_AllFiles" << older + "Privacy_AllFiles";
    QTest::newRow("Ventura 13.0") << V(V::MacOS, 13, 0) << "Privacy_AllFiles" << newer + "Privacy_AllFiles";
    QTest::newRow("Sonoma 14") << V(V::MacOS, 14) << "Privacy_AllFiles" << newer + "Privacy_AllFiles";
    QTest::newRow("Tahoe 26") << V(V::MacOS, 26, 1) << "Privacy_AllFiles" << newer + "Privacy_AllFiles";
    QTest::newRow("Contacts on Sonoma") << V(V::MacOS, 14, 5) << "Privacy_Contacts" << newer + "Privacy_Contacts";
    QTest::newRow("Contacts on Monterey") << V(V::MacOS, 12) << "Privacy_Contacts" << older + "Privacy_Contacts";
    // Not a Mac: no such pane; the form the application has always written.
    QTest::newRow("iOS 17") << V(V::IOS, 17) << "Privacy_AllFiles" << older + "Privacy_AllFiles";
    QTest::newRow("unknown system") << V(V::Unknown, 0) << "Privacy_AllFiles" << older + "Privacy_AllFiles";
}

void PlatformTest::privacySettingsAddress()
{
    QFETCH(QOperatingSystemVersion, system);
    QFETCH(QString, anchor);
    QFETCH(QString, address);
    QCOMPARE(::privacySettingsAddress(anchor, system), address);
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
