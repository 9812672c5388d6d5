#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <VCardContactStore.h>
#include <VCardParser.h>
#include <unistd.h>

namespace {

// A stored label in short form: the system labels by name, the user's own text in quotes.
QString tag(const std::optional<QString> &label)
{
    if (!label)
        return QStringLiteral("none");
    const std::pair<const QString &, const char *> known[] = {
        { ContactStore::labelMobile, "mobile" },
        { ContactStore::labelIPhone, "iPhone" },
        { ContactStore::labelMain, "main" },
        { ContactStore::labelHome, "home" },
        { ContactStore::labelWork, "work" },
        { ContactStore::labelHomeFax, "homeFax" },
        { ContactStore::labelWorkFax, "workFax" },
        { ContactStore::labelOther, "other" },
    };
    for (const auto &[value, name] : known) {
        if (*label == value)
            return QLatin1String(name);
    }
    return QLatin1Char('\'') + *label + QLatin1Char('\'');
}

// given|family|nickname|organisation|label=number,…|e-mail,…
QString summary(const StoreContact &c)
{
    QStringList phones;
    for (const LabeledPhone &p : c.phoneNumbers)
        phones.append(tag(p.label) + QLatin1Char('=') + p.number);
    return QStringList { c.givenName, c.familyName, c.nickname, c.organizationName, phones.join(QLatin1Char(',')),
        c.emailAddresses.join(QLatin1Char(',')) }
        .join(QLatin1Char('|'));
}

QStringList summaries(const QList<StoreContact> &contacts)
{
    QStringList out;
    for (const StoreContact &c : contacts)
        out.append(summary(c));
    return out;
}

QStringList identifiers(const QList<StoreContact> &contacts)
{
    QStringList out;
    for (const StoreContact &c : contacts)
        out.append(c.identifier);
    return out;
}

// name: given names of the members, in the store's order
QStringList groupSummaries(VCardContactStore &store)
{
    QStringList out;
    for (const StoreGroup &g : store.groups()) {
        QStringList names;
        for (const StoreContact &c : store.contactsInGroup(g.identifier))
            names.append(c.givenName.isEmpty() ? c.organizationName : c.givenName);
        out.append(g.name + QStringLiteral(": ") + names.join(QLatin1Char(',')));
    }
    return out;
}

QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An Apple export: 3.0, CRLF, grouped X-ABLabel labels, a company card, a photo whose base64 happens to hold
// text that looks like a property, and an iCloud group card that also names a member nobody is.
const QByteArray kApple = crlf(R"(BEGIN:VCARD
VERSION:3.0
PRODID:-//Apple Inc.//macOS 14.4//EN
N:Appleseed;Johnny;;;
FN:Johnny Appleseed
NICKNAME:Jay
ORG:Apple Inc.;Engineering
item1.TEL;type=IPHONE;type=CELL;type=VOICE;type=pref:(555) 123-4567
TEL;type=HOME;type=VOICE:555 987 6543
item2.TEL;type=VOICE:+44 20 7946 0958
item2.X-ABLabel:Gym
item3.TEL;type=WORK:+1 555 222 3333
item3.X-ABLabel:_$!<Mobile>!$_
TEL;type=MAIN:555-0100
item4.EMAIL;type=INTERNET;type=pref:johnny@example.com
item4.X-ABLabel:_$!<Other>!$_
PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8U
 HBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/8QAFAABAAAAAAAA
 TEL:+15550000000
UID:6D2E3A5C-1B4F-4E4B-9F0A-AAAAAAAAAAA1
X-ABUID:6D2E3A5C-1B4F-4E4B-9F0A-AAAAAAAAAAA1:ABPerson
END:VCARD
BEGIN:VCARD
VERSION:3.0
N:;;;;
FN:Blue Bottle Coffee
ORG:Blue Bottle Coffee;
item1.TEL:(510) 555-0199
item1.X-ABLabel:_$!<Pager>!$_
X-ABShowAs:COMPANY
X-ABUID:1F6C0B8E-0000-4000-8000-BBBBBBBBBBBB:ABPerson
END:VCARD
BEGIN:VCARD
VERSION:3.0
PRODID:-//Apple Inc.//AddressBook 6.1//EN
N:Family
FN:Family
X-ADDRESSBOOKSERVER-KIND:group
X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:6D2E3A5C-1B4F-4E4B-9F0A-AAAAAAAAAAA1
X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:00000000-DEAD-4000-8000-000000000000
X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:1F6C0B8E-0000-4000-8000-BBBBBBBBBBBB:ABPerson
UID:0C9F3A10-7777-4000-8000-CCCCCCCCCCCC
END:VCARD
)");

// A Google export: 3.0, no UIDs, bare TEL for "Other", a custom label, categories with the system labels.
const QByteArray kGoogle = R"(BEGIN:VCARD
VERSION:3.0
FN:Ann Lee
N:Lee;Ann;;;
EMAIL;TYPE=INTERNET;TYPE=HOME:ann@example.com
TEL;TYPE=CELL:+1 555-123-0001
TEL:555 123 0002
TEL;TYPE=WORK:555-123-0003
item1.TEL:+15551230004
item1.X-ABLabel:Boat
CATEGORIES:myContacts,Friends,Book Club
END:VCARD
BEGIN:VCARD
VERSION:3.0
FN:Bob O'Neil
N:O'Neil;Bob;;;
TEL;TYPE=HOME,FAX:555 123 0005
ORG:Neil\, Sons \; Co
CATEGORIES:myContacts,starred,Friends
END:VCARD
)";

// vCard 4.0: UIDs as URNs, numbers as tel: URIs, a KIND:group card listing a member in a later card, one in
// another form, and the group card's own MEMBER of a group.
const QByteArray kVersion4 = R"(BEGIN:VCARD
VERSION:4.0
UID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1
FN:Zoë Çelik
N:Çelik;Zoë;;;
TEL;VALUE=uri;TYPE="cell,voice";PREF=1:tel:+49-170-1234567
TEL;VALUE=uri;TYPE=work:tel:+49-30-1234567;ext=12
EMAIL;PREF=1:mailto:zoe@example.org
END:VCARD
BEGIN:VCARD
VERSION:4.0
KIND:group
FN:Choir
UID:urn:uuid:choir-0001
MEMBER:urn:uuid:03a0e51f-d1aa-4385-8a53-e29025acd8af
MEMBER:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1
MEMBER:mailto:someone@example.org
MEMBER:urn:uuid:choir-0001
END:VCARD
BEGIN:VCARD
VERSION:4.0
UID:urn:uuid:03a0e51f-d1aa-4385-8a53-e29025acd8af
FN:Jim Bo
N:Bo;Jim;;;
TEL;TYPE=home:+1 212 555 0142
END:VCARD
)";

// 2.1 as phones export it: bare parameters, quoted-printable with soft breaks and charsets in either order,
// unescaped commas, and base64 photos folded the irregular way.
const QByteArray kVersion21 = crlf(R"(BEGIN:VCARD
VERSION:2.1
N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=96zt=C3=BCrk;Mehmet;;;
FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Mehmet =C3=96=
zt=C3=BCrk
TEL;CELL;PREF:+90 532 123 45 67
TEL;HOME:0212 555 0101
NOTE;ENCODING=QUOTED-PRINTABLE:first line=0D=0A=
TEL:+1 555 000 9999 is part of the note
PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD
  TEL:+4989999999
/9j/irregularContinuationWithoutIndent

END:VCARD
BEGIN:VCARD
VERSION:2.1
N;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:M=FCller;J=FCrgen;;;
ORG:Mueller, Sons & Co
TEL;WORK;VOICE:+49 89 1234567
TEL;X-Boat:+49 170 7654321
END:VCARD
)");

} // namespace

class VCardTest : public QObject
{
    Q_OBJECT

private slots:
    void exports_data();
    void exports();
    void reading_data();
    void reading();
    void labels_data();
    void labels();
    void identifiersAndUnification();
    void access();
    void readsAgainOnlyWhenTheFolderChanged();
    void neverWritesTheAddressBook();
    void brokenFilesLoseOnlyTheirBrokenParts();
    void identitiesFollowThePeople_data();
    void identitiesFollowThePeople();
    void exactDuplicatesStayApart();
    void formerIdentifiers();
    void collectionsAreLists();
    void addedFoldersAreReadTheSameWay();
    void reportTellsWhatWasPassedOver();
    void readsFromSeveralThreads();
};

void VCardTest::exports_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("contacts");
    QTest::addColumn<QStringList>("groups");

    QTest::newRow("Apple 3.0") << kApple
                               << QStringList{
                                      "Johnny|Appleseed|Jay|Apple Inc.|iPhone=(555) 123-4567,home=555 987 6543,'Gym'=+44 "
                                      "20 7946 0958,mobile=+1 555 222 3333,main=555-0100|johnny@example.com",
                                      "|||Blue Bottle Coffee|'Pager'=(510) 555-0199|",
                                  }
                               << QStringList{"Family: Johnny,Blue Bottle Coffee"};
    QTest::newRow("Google 3.0") << kGoogle
                                << QStringList{
                                       "Ann|Lee|||mobile=+1 555-123-0001,none=555 123 0002,work=555-123-0003,'Boat'="
                                       "+15551230004|ann@example.com",
                                       "Bob|O'Neil||Neil, Sons ; Co|homeFax=555 123 0005|",
                                   }
                                << QStringList{"Friends: Ann,Bob", "Book Club: Ann"};
    QTest::newRow("vCard 4.0") << kVersion4
                               << QStringList{
                                      "Zoë|Çelik|||mobile=+49-170-1234567,work=+49-30-1234567|zoe@example.org",
                                      "Jim|Bo|||home=+1 212 555 0142|",
                                  }
                               << QStringList{"Choir: Zoë,Jim"};
    QTest::newRow("vCard 4.0, members named in other letter case")
        << QByteArray("BEGIN:VCARD\nVERSION:4.0\nUID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\nN:Çelik;Zoë;;;\n"
                      "END:VCARD\nBEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:Choir\nUID:urn:uuid:choir-0001\n"
                      "MEMBER:urn:uuid:4FBE8971-0BC3-424C-9C26-36C3E1EFF6B1\nEND:VCARD\n")
        << QStringList { "Zoë|Çelik||||" } << QStringList { "Choir: Zoë" };
    QTest::newRow("2.1 quoted-printable")
        << kVersion21
        << QStringList{
               "Mehmet|Öztürk|||mobile=+90 532 123 45 67,home=0212 555 0101|",
               "Jürgen|Müller||Mueller, Sons & Co|work=+49 89 1234567,'Boat'=+49 170 7654321|",
           }
        << QStringList{};
}

void VCardTest::exports()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, contacts);
    QFETCH(QStringList, groups);
    QTemporaryDir dir;
    writeFile(dir.filePath("export.vcf"), file);
    VCardContactStore store(dir.path());
    QCOMPARE(summaries(store.allContacts()), contacts);
    QCOMPARE(groupSummaries(store), groups);
}

void VCardTest::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("contacts");

    const QByteArray ann = "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\nTEL;TYPE=CELL:555 123 0001\nEND:VCARD\n";
    const QStringList annRead { "Ann|Lee|||mobile=555 123 0001|" };
    QTest::newRow("LF") << ann << annRead;
    QTest::newRow("CRLF") << crlf(ann) << annRead;
    QTest::newRow("CR alone") << QByteArray(ann).replace('\n', '\r') << annRead;
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + ann << annRead;
    QTest::newRow("marks of joined files") << "\xEF\xBB\xBF" + ann + "\xEF\xBB\xBF" + ann << annRead + annRead;
    QTest::newRow("UTF-16 with mark") << [&] {
        const QString text = QString::fromUtf8(ann);
        return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    }() << annRead;
    QTest::newRow("no END at the end of the file") << QByteArray(ann).replace("END:VCARD\n", "") << annRead;
    QTest::newRow("no END before the next card")
        << QByteArray(ann).replace("END:VCARD\n", "") + "BEGIN:VCARD\nN:Stone;Bob;;;\nEND:VCARD\n"
        << annRead + QStringList { "Bob|Stone||||" };
    QTest::newRow("folding splits a character") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:Z\xC3\n \xBC"
                                                              "rcher;R\xC3\xA9\n\tmy;;;\nEND:VCARD\n")
                                                << QStringList { "Rémy|Zürcher||||" };
    QTest::newRow("escapes in structured values") << QByteArray(
        "BEGIN:VCARD\nVERSION:3.0\nN:O\\;Brien;Mary\\, Jr;;;\nNICKNAME:Mo\\,Mo,Em\nORG:A\\;B;Sales\n"
        "EMAIL:m\\\\b@example.com\nEND:VCARD\n") << QStringList { "Mary, Jr|O;Brien|Mo,Mo|A;B||m\\b@example.com" };
    QTest::newRow("2.1 nickname keeps its commas")
        << QByteArray("BEGIN:VCARD\nVERSION:2.1\nN:Lee;Ann\nNICKNAME:Annie, the Great\nEND:VCARD\n")
        << QStringList { "Ann|Lee|Annie, the Great|||" };
    QTest::newRow("Latin-1 without a charset")
        << QByteArray("BEGIN:VCARD\nVERSION:2.1\nN:M\xFCller;J\xFCrgen\nEND:VCARD\n")
        << QStringList { "Jürgen|Müller||||" };
    QTest::newRow("charset of another script") << QByteArray(
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-7;ENCODING=QUOTED-PRINTABLE:=CD=DF=EA=EF=F2;\n"
        "END:VCARD\n") << QStringList { "|Νίκος||||" };
    QTest::newRow("a value in base64") << QByteArray(
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=BASE64:TGVlO0FubmE=\nEND:VCARD\n")
                                       << QStringList { "Anna|Lee||||" };
    QTest::newRow("formatted name only") << QByteArray(
        "BEGIN:VCARD\nVERSION:4.0\nFN:Mary Ann Smith\nTEL:+15551230000\nEND:VCARD\n")
                                         << QStringList { "Mary|Ann Smith|||none=+15551230000|" };
    QTest::newRow("an empty N gives way to the formatted name")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:Hisoka Morrow\nTEL;TYPE=CELL:+15551230000\nEND:VCARD\n")
        << QStringList { "Hisoka|Morrow|||mobile=+15551230000|" };
    QTest::newRow("an N of blanks gives way to the formatted name")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN: ; ;;;\nFN:Ann Lee\nEND:VCARD\n") << QStringList { "Ann|Lee||||" };
    QTest::newRow("a company with an empty N stays nameless")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:Acme Tools\nORG:Acme Tools;\nEND:VCARD\n")
        << QStringList { "|||Acme Tools||" };
    QTest::newRow("embedded 2.1 agent card")
        << QByteArray("BEGIN:VCARD\nVERSION:2.1\nN:Lee;Ann\nAGENT:\nBEGIN:VCARD\nN:Agent;Smith\nTEL:555 000 0000\n"
                      "END:VCARD\nTEL;CELL:555 123 0001\nEND:VCARD\n")
        << QStringList { "Ann|Lee|||mobile=555 123 0001|" };
    QTest::newRow("agent cards nested two deep") << QByteArray(
        "BEGIN:VCARD\nVERSION:2.1\nN:Lee;Ann\nAGENT:\nBEGIN:VCARD\nN:Agent;Smith\nAGENT:\nBEGIN:VCARD\n"
        "N:Deep;Dan\nTEL:555 000 0001\nEND:VCARD\nTEL:555 000 0000\nEND:VCARD\nTEL;CELL:555 123 0001\n"
        "END:VCARD\n") << QStringList { "Ann|Lee|||mobile=555 123 0001|" };
    QTest::newRow("agent cards nested 20,000 deep") << [] {
        constexpr int kDepth = 20000;
        QByteArray file("BEGIN:VCARD\nVERSION:2.1\nN:Lee;Ann\nTEL;CELL:555 123 0001\n");
        for (int i = 0; i < kDepth; ++i)
            file += "AGENT:\nBEGIN:VCARD\nN:Agent;Smith\nTEL:555 000 0000\n";
        for (int i = 0; i <= kDepth; ++i)
            file += "END:VCARD\n";
        return file + "BEGIN:VCARD\nVERSION:2.1\nN:Poe;Bo\nEND:VCARD\n";
    }() << QStringList { "Ann|Lee|||mobile=555 123 0001|", "Bo|Poe||||" };
    QTest::newRow("junk lines between properties")
        << QByteArrayLiteral("BEGIN:VCARD\nVERSION:3.0\n\x01\x02\x00\xFF\xFE garbage\nno colon here\n;;;:\n"
                             "N:Lee;Ann;;;\nTEL;TYPE=CELL:555\x00 123 0001\nEND:VCARD\n")
        << annRead;
    QTest::newRow("a line of one megabyte")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\nNOTE:") + QByteArray(1 << 20, 'x')
            + "\nX-HUGE:" + QByteArray(5 << 20, 'y') + "\nTEL;TYPE=CELL:555 123 0001\nEND:VCARD\n"
        << annRead;
    QTest::newRow("a name of one megabyte is still read")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:Lee;") + QByteArray(1 << 20, 'a') + ";;;\nEND:VCARD\n"
        << QStringList { QString(1 << 20, QLatin1Char('a')) + "|Lee||||" };
    QTest::newRow("nothing but binary") << QByteArrayLiteral("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR") << QStringList {};
}

void VCardTest::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, contacts);
    QTemporaryDir dir;
    writeFile(dir.filePath("card.vcf"), file);
    VCardContactStore store(dir.path());
    QCOMPARE(summaries(store.allContacts()), contacts);
}

void VCardTest::labels_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("label");

    QTest::newRow("iPhone before cell") << QByteArray("TEL;type=CELL;type=IPHONE;type=pref:1") << "iPhone";
    QTest::newRow("cell, 2.1 bare") << QByteArray("TEL;CELL;VOICE:1") << "mobile";
    QTest::newRow("cell, lower case") << QByteArray("TEL;type=cell:1") << "mobile";
    QTest::newRow("4.0 quoted list") << QByteArray("TEL;TYPE=\"voice,cell\":1") << "mobile";
    QTest::newRow("main") << QByteArray("TEL;type=MAIN:1") << "main";
    QTest::newRow("home") << QByteArray("TEL;TYPE=HOME:1") << "home";
    QTest::newRow("work") << QByteArray("TEL;TYPE=WORK;TYPE=VOICE:1") << "work";
    QTest::newRow("home fax") << QByteArray("TEL;type=HOME;type=FAX:1") << "homeFax";
    QTest::newRow("work fax") << QByteArray("TEL;WORK;FAX:1") << "workFax";
    QTest::newRow("fax alone") << QByteArray("TEL;TYPE=FAX:1") << "'other fax'";
    QTest::newRow("other") << QByteArray("TEL;TYPE=OTHER:1") << "other";
    QTest::newRow("pref is no label") << QByteArray("TEL;PREF=1:1") << "none";
    QTest::newRow("voice is no label") << QByteArray("TEL;type=VOICE;type=pref:1") << "none";
    QTest::newRow("bare") << QByteArray("TEL:1") << "none";
    QTest::newRow("grouped label beats type")
        << QByteArray("item7.TEL;type=HOME:1\nitem7.X-ABLabel:_$!<Mobile>!$_") << "mobile";
    QTest::newRow("grouped label, group in other case")
        << QByteArray("ITEM1.TEL:1\nitem1.X-ABLabel:_$!<Main>!$_") << "main";
    QTest::newRow("grouped label before its number")
        << QByteArray("item2.X-ABLabel:Gym\nitem2.TEL;type=CELL:1") << "'Gym'";
    QTest::newRow("grouped custom label keeps its case")
        << QByteArray("item1.TEL:1\nitem1.X-ABLabel:Mobile Work") << "'Mobile Work'";
    QTest::newRow("grouped mobile text") << QByteArray("item1.TEL:1\nitem1.X-ABLabel:mobile") << "mobile";
    QTest::newRow("grouped mobile text in capitals") << QByteArray("item1.TEL:1\nitem1.X-ABLabel:MOBILE") << "mobile";
    QTest::newRow("grouped iPhone text") << QByteArray("item1.TEL:1\nitem1.X-ABLabel:iphone") << "iPhone";
    QTest::newRow("label of another group does not apply")
        << QByteArray("item1.TEL;type=WORK:1\nitem2.X-ABLabel:Gym") << "work";
    QTest::newRow("empty grouped label falls back to type")
        << QByteArray("item1.TEL;type=CELL:1\nitem1.X-ABLabel:") << "mobile";
    QTest::newRow("escaped custom label") << QByteArray("item1.TEL:1\nitem1.X-ABLabel:Mum\\, Dad") << "'Mum, Dad'";
}

void VCardTest::labels()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, label);
    QTemporaryDir dir;
    writeFile(dir.filePath("card.vcf"), "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\n" + lines + "\nEND:VCARD\n");
    VCardContactStore store(dir.path());
    const QList<StoreContact> contacts = store.allContacts();
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts[0].phoneNumbers.size(), 1);
    QCOMPARE(tag(contacts[0].phoneNumbers[0].label), label);
}

void VCardTest::identifiersAndUnification()
{
    QTemporaryDir dir;
    // One person exported twice (two files, the same UID), a card known only by X-ABUID, two without either,
    // and a group whose members live in the other file.
    writeFile(dir.filePath("a.vcf"),
        "BEGIN:VCARD\nVERSION:3.0\nUID:urn:uuid:P-1\nN:Lee;Ann;;;\nTEL;TYPE=CELL:111\n"
        "EMAIL:ann@example.com\nCATEGORIES:Friends\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:3.0\nN:Stone;Bob;;;\nX-ABUID:AB-2:ABPerson\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:3.0\nN:Young;Cy;;;\nEND:VCARD\n");
    writeFile(dir.filePath("b.vcf"),
        "BEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:Club\nUID:G-1\nMEMBER:urn:uuid:P-1\n"
        "MEMBER:AB-2:ABPerson\nMEMBER:urn:uuid:p-1\nMEMBER:urn:uuid:P-1\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:4.0\nUID:P-1\nN:;;;;\nNICKNAME:Annie\nTEL;TYPE=CELL:111\n"
        "TEL;TYPE=HOME:222\nEMAIL:ann@example.com\nCATEGORIES:Book Club\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:4.0\nN:Dee;Jo;;;\nEND:VCARD\n");
    VCardContactStore store(dir.path());
    const QList<StoreContact> all = store.allContacts();
    const QStringList ids = identifiers(all);
    QCOMPARE(ids.mid(0, 2), (QStringList { "P-1", "AB-2:ABPerson" }));
    QCOMPARE(ids.size(), 4);
    QVERIFY(ids[2] != ids[3]);
    QCOMPARE(summary(all[0]), QStringLiteral("Ann|Lee|Annie||mobile=111,home=222|ann@example.com"));
    // Members match without regard to letter case, once each; the second card's categories join the same
    // person.
    QCOMPARE(groupSummaries(store), (QStringList { "Friends: Ann", "Club: Ann,Bob", "Book Club: Ann" }));
    QCOMPARE(store.groups()[0].identifier, QStringLiteral("category:Friends"));

    // The cards' own identifiers survive any change. A card without one keeps the identifier made of
    // whom it is about (Jo Dee), and gets another when that changes (Cy, now Cyrus).
    writeFile(dir.filePath("a.vcf"),
        "BEGIN:VCARD\nVERSION:3.0\nUID:urn:uuid:P-1\nN:Lee;Ann;;;\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:3.0\nN:Stone;Robert;;;\nX-ABUID:AB-2:ABPerson\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:3.0\nN:Young;Cyrus;;;\nEND:VCARD\n");
    VCardContactStore again(dir.path());
    const QStringList idsAgain = identifiers(again.allContacts());
    QCOMPARE(idsAgain.mid(0, 2), (QStringList { "P-1", "AB-2:ABPerson" }));
    QCOMPARE(again.allContacts()[2].givenName, QStringLiteral("Cyrus"));
    QVERIFY(idsAgain[2] != ids[2]);
    QCOMPARE(idsAgain[3], ids[3]);
}

void VCardTest::access()
{
    QTemporaryDir dir;
    {
        VCardContactStore missing(dir.filePath("contacts"));
        QVERIFY(missing.isAuthorized());
        QVERIFY(missing.groups().isEmpty());
        QVERIFY(missing.allContacts().isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath("contacts")));
    }
    {
        writeFile(dir.filePath("not-a-folder"), kGoogle);
        VCardContactStore file(dir.filePath("not-a-folder"));
        QVERIFY(!file.isAuthorized());
        QVERIFY(!QCoro::waitFor(file.requestAccess()));
        QVERIFY_THROWS_EXCEPTION(ContactStoreError, file.groups());
        QVERIFY_THROWS_EXCEPTION(ContactStoreError, file.allContacts());
    }
    {
        QVERIFY(QDir(dir.path()).mkdir("locked"));
        writeFile(dir.filePath("locked/book.vcf"), kGoogle);
        VCardContactStore locked(dir.filePath("locked"));
        QVERIFY(QCoro::waitFor(locked.requestAccess()));
        QCOMPARE(locked.allContacts().size(), 2);
        QFile::setPermissions(dir.filePath("locked"), QFileDevice::WriteOwner);
        if (geteuid() != 0) {
            QVERIFY(!locked.isAuthorized());
            QVERIFY_THROWS_EXCEPTION(ContactStoreError, locked.contactsInGroup("category:Friends"));
        }
        QFile::setPermissions(
            dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

void VCardTest::readsAgainOnlyWhenTheFolderChanged()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.vcf"), kGoogle);
    VCardContactStore store(dir.path());
    QCOMPARE(store.allContacts().size(), 2);

    writeFile(dir.filePath("b.vcf"), kVersion4);
    writeFile(dir.filePath("notes.txt"), kApple); // only .vcf files make the address book
    QCOMPARE(store.allContacts().size(), 4);
    QCOMPARE(store.groups().size(), 3);

    // Same size, new content, written later: the file's time tells.
    QByteArray changed = kGoogle;
    changed.replace("Ann", "Amy");
    const QDateTime written = QFileInfo(dir.filePath("a.vcf")).lastModified();
    {
        QFile f(dir.filePath("a.vcf"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(changed), changed.size());
        QVERIFY(f.setFileTime(written.addSecs(2), QFileDevice::FileModificationTime));
    }
    QCOMPARE(store.allContacts().first().givenName, QStringLiteral("Amy"));

    QVERIFY(QFile::remove(dir.filePath("b.vcf")));
    QCOMPARE(store.allContacts().size(), 2);
    QCOMPARE(store.contactsInGroup(QStringLiteral("urn:uuid:choir-0001")).size(), 0);
}

void VCardTest::neverWritesTheAddressBook()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("apple.vcf"), kApple);
    writeFile(dir.filePath("google.vcf"), kGoogle);
    writeFile(dir.filePath("broken.vcf"), kVersion4.left(kVersion4.size() / 2));
    auto snapshot = [&] {
        QStringList out;
        for (const QFileInfo &f :
            QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
            QFile file(f.filePath());
            if (!file.open(QIODevice::ReadOnly))
                return QStringList { "unreadable " + f.fileName() };
            out.append(f.fileName() + ' ' + f.lastModified().toString(Qt::ISODateWithMs) + ' '
                + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        return out;
    };
    const QStringList before = snapshot();
    const QDateTime folderTime = QFileInfo(dir.path()).lastModified();
    VCardContactStore store(dir.path());
    for (const StoreGroup &g : store.groups())
        store.contactsInGroup(g.identifier);
    store.allContacts();
    QCOMPARE(snapshot(), before);
    QCOMPARE(QFileInfo(dir.path()).lastModified(), folderTime);
}

void VCardTest::brokenFilesLoseOnlyTheirBrokenParts()
{
    QTemporaryDir dir;
    // Binary junk in a .vcf name, a file cut off inside a quoted-printable value, an enormous export whose
    // cards carry huge unfolded photos, and a file of random bytes with one good card inside.
    QRandomGenerator random(7);
    QByteArray junk(256 * 1024, Qt::Uninitialized);
    for (char &c : junk)
        c = char(random.bounded(256));
    writeFile(dir.filePath("1-junk.vcf"), junk);
    writeFile(
        dir.filePath("2-cut.vcf"), kVersion21.left(kVersion21.indexOf("zt=C3=BCrk", kVersion21.indexOf("FN;")) + 4));
    QByteArray enormous;
    for (int i = 0; i < 40; ++i)
        enormous += "BEGIN:VCARD\nVERSION:3.0\nN:Person;P" + QByteArray::number(i)
            + ";;;\nPHOTO:data:image/jpeg;base64," + QByteArray(1 << 20, 'Q') + "\nTEL;TYPE=CELL:555 100 "
            + QByteArray::number(1000 + i) + "\nEND:VCARD\n";
    writeFile(dir.filePath("3-enormous.vcf"), enormous);
    writeFile(
        dir.filePath("4-mixed.vcf"), junk.left(5000) + "\nBEGIN:VCARD\nN:Lee;Ann;;;\nEND:VCARD\n" + junk.right(5000));

    VCardContactStore store(dir.path());
    const QList<StoreContact> all = store.allContacts();
    QStringList names;
    for (const StoreContact &c : all)
        names.append(c.givenName);
    // The cut file keeps its first card with the name read up to the cut.
    QVERIFY2(names.contains("Mehmet"), qPrintable(names.join(',')));
    QVERIFY(names.contains("P0") && names.contains("P39"));
    QVERIFY(names.contains("Ann"));
    for (const StoreContact &c : all) {
        if (c.givenName.startsWith('P'))
            QCOMPARE(c.phoneNumbers.size(), 1);
    }
}

namespace {

using Files = QMap<QString, QByteArray>;

QByteArray card(const QByteArray &lines)
{
    return "BEGIN:VCARD\nVERSION:3.0\n" + lines + "\nEND:VCARD\n";
}

// A Google export's people: no UIDs.
const QByteArray kAnn = card("FN:Ann Lee\nN:Lee;Ann;;;\nTEL;TYPE=CELL:+1 555-123-0001");
const QByteArray kBob = card("FN:Bob Stone\nN:Stone;Bob;;;\nTEL:555 123 0002\nEMAIL:bob@example.com");
const QByteArray kCy = card("FN:Cy Young\nN:Young;Cy;;;\nEMAIL:Cy@Example.com");
const QByteArray kCoffee = card("N:;;;;\nFN:Blue Bottle\nORG:Blue Bottle;\nTEL:555 0100\nX-ABShowAs:COMPANY");
const QByteArray kZed = card("FN:Zed Adams\nN:Adams;Zed;;;\nTEL;TYPE=CELL:+1 555-123-0009");

void writeFiles(const QString &folder, const Files &files)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList({ "*.vcf" }, QDir::Files))
        QVERIFY(dir.remove(name));
    for (auto it = files.begin(); it != files.end(); ++it) {
        QVERIFY(dir.mkpath(QFileInfo(dir.filePath(it.key())).path()));
        writeFile(dir.filePath(it.key()), it.value());
    }
}

// The people by the name they show (the given name, or the organisation), each with their identifier.
QMap<QString, QString> idsByName(const QList<StoreContact> &contacts)
{
    QMap<QString, QString> out;
    for (const StoreContact &c : contacts)
        out.insert(c.givenName.isEmpty() ? c.organizationName : c.givenName, c.identifier);
    return out;
}

QStringList folderStates(const AddressBookReport &report, const QString &base)
{
    QStringList out;
    for (const AddressBookReport::Folder &f : report.folders) {
        const char *state = f.state == AddressBookReport::Folder::State::Read ? "read"
            : f.state == AddressBookReport::Folder::State::Missing            ? "missing"
                                                                              : "unreadable";
        QStringList files;
        for (const AddressBookReport::File &file : f.files)
            files.append(QFileInfo(file.path).fileName() + '=' + QString::number(file.cards));
        out.append(QDir(base).relativeFilePath(f.path) + ' ' + state
            + (f.collectionName.isEmpty() ? QString() : " list " + f.collectionName) + " [" + files.join(',') + ']');
    }
    return out;
}

} // namespace

void VCardTest::identitiesFollowThePeople_data()
{
    QTest::addColumn<Files>("before");
    QTest::addColumn<Files>("after");

    const Files exported { { "contacts.vcf", kAnn + kBob + kCy + kCoffee } };
    QTest::newRow("exported again with a person added at the top")
        << exported << Files { { "contacts.vcf", kZed + kAnn + kBob + kCy + kCoffee } };
    QTest::newRow("the file renamed") << exported << Files { { "contacts (1).vcf", kAnn + kBob + kCy + kCoffee } };
    QTest::newRow("the file split in two")
        << exported << Files { { "a.vcf", kAnn + kBob }, { "b.vcf", kCy + kCoffee } };
    QTest::newRow("the cards in another order")
        << exported << Files { { "contacts.vcf", kCoffee + kCy + kBob + kAnn } };
    QTest::newRow("a card a file, named after the people")
        << exported
        << Files { { "Ann Lee.vcf", kAnn }, { "Bob Stone.vcf", kBob }, { "Cy Young.vcf", kCy },
               { "Blue Bottle.vcf", kCoffee } };
    QTest::newRow("names spaced otherwise, a number added")
        << exported
        << Files { { "contacts.vcf",
               card("FN:Ann Lee\nN: Lee ;Ann;;;\nTEL;TYPE=CELL:+1 555-123-0001\nTEL;TYPE=HOME:555 999 0000") + kBob
                   + kCy + kCoffee } };
}

void VCardTest::identitiesFollowThePeople()
{
    QFETCH(Files, before);
    QFETCH(Files, after);
    QTemporaryDir dir;
    writeFiles(dir.path(), before);
    const QMap<QString, QString> first = idsByName(VCardContactStore(dir.path()).allContacts());
    QCOMPARE(first.keys(), (QStringList { "Ann", "Blue Bottle", "Bob", "Cy" }));
    QCOMPARE(QSet<QString>(first.begin(), first.end()).size(), first.size());

    writeFiles(dir.path(), after);
    const QMap<QString, QString> second = idsByName(VCardContactStore(dir.path()).allContacts());
    for (auto it = first.begin(); it != first.end(); ++it)
        QCOMPARE(second.value(it.key()), it.value());
}

void VCardTest::exactDuplicatesStayApart()
{
    QTemporaryDir dir;
    // Ann twice to the letter, and a second Ann Lee with another number: three people.
    const QByteArray otherAnn = card("FN:Ann Lee\nN:Lee;Ann;;;\nTEL;TYPE=CELL:+1 555-777-0001");
    writeFiles(dir.path(), { { "contacts.vcf", kAnn + kAnn + otherAnn } });
    const QStringList ids = identifiers(VCardContactStore(dir.path()).allContacts());
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 3);

    // Exported again with somebody new in front and split in two: the same three.
    writeFiles(dir.path(), { { "a.vcf", kZed + kAnn }, { "b.vcf", otherAnn + kAnn } });
    QStringList again = identifiers(VCardContactStore(dir.path()).allContacts());
    again.removeFirst();
    QCOMPARE(QSet<QString>(again.begin(), again.end()), QSet<QString>(ids.begin(), ids.end()));
}

void VCardTest::formerIdentifiers()
{
    // Earlier versions named the cards without UID of the folder's own files by file name and position,
    // groups included; cards with a UID and cards in folders they did not read had no such name.
    QTemporaryDir dir;
    writeFiles(dir.path(),
        { { "a.vcf",
              card("UID:P-1\nN:Lee;Ann;;;") + kBob
                  + card("X-ADDRESSBOOKSERVER-KIND:group\nFN:Club\n"
                         "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:P-1") },
            { "b.vcf", kCy }, { "friends/e.vcf", kZed } });
    VCardContactStore store(dir.path());
    const QMap<QString, QString> now = idsByName(store.allContacts());
    const QString club = store.groups().value(0).identifier;
    QCOMPARE(store.groups().value(0).name, QStringLiteral("Club"));
    const QHash<QString, QString> expected { { "a.vcf#2", now.value("Bob") }, { "a.vcf#3", club },
        { "b.vcf#1", now.value("Cy") } };
    QCOMPARE(store.formerIdentifiers(), expected);
}

void VCardTest::collectionsAreLists()
{
    // The data folder's contacts folder as khard and vdirsyncer leave it: one card a file named after its
    // UID, a folder a collection, a displayname file; one person in two collections; plus an export of
    // the user's own at the top, and folders that are no collections.
    QTemporaryDir dir;
    const QString root = dir.filePath("contacts");
    auto uidCard = [](const char *uid, const char *family, const char *given) {
        return card(QByteArray("UID:") + uid + "\nN:" + family + ';' + given + ";;;\nTEL;TYPE=CELL:+1555010" + uid[1]);
    };
    writeFiles(root,
        { { "export.vcf", card("N:Lee;Ann;;;\nTEL:+15550100001\nCATEGORIES:Friends") },
            { "family/a1.vcf", uidCard("a1", "Kim", "Mum") }, { "family/a2.vcf", uidCard("a2", "Kim", "Dad") },
            { "family/deeper/a9.vcf", uidCard("a9", "Kim", "Nobody") },
            { "friends-remote/a2.vcf", uidCard("a2", "Kim", "Dad") },
            { "friends-remote/a3.vcf", uidCard("a3", "Park", "Eve") } });
    writeFile(QDir(root).filePath("friends-remote/displayname"), "Close Friends\n");
    QVERIFY(QDir(root).mkpath("empty"));
    QVERIFY(QDir(root).mkpath("photos"));
    writeFile(QDir(root).filePath("photos/me.jpg"), "\xFF\xD8");

    VCardContactStore store(root);
    QCOMPARE(summaries(store.allContacts()).size(), 4);
    QCOMPARE(groupSummaries(store), (QStringList { "Friends: Ann", "family: Mum,Dad", "Close Friends: Dad,Eve" }));
    const QList<StoreGroup> groups = store.groups();
    QCOMPARE(groups[1].identifier, VCardContactStore::collectionIdentifier(QDir(root).filePath("family")));
    QCOMPARE(folderStates(store.readReport(), root),
        (QStringList { ". read [export.vcf=1]", "family read list family [a1.vcf=1,a2.vcf=1]",
            "friends-remote read list Close Friends [a2.vcf=1,a3.vcf=1]" }));

    // A new collection, and a renamed one, are seen on the next read.
    writeFiles(QDir(root).filePath("work"), { { "w1.vcf", uidCard("w1", "Ode", "Joy") } });
    writeFile(QDir(root).filePath("friends-remote/displayname"), "Best Friends");
    QCOMPARE(groupSummaries(store),
        (QStringList { "Friends: Ann", "family: Mum,Dad", "Best Friends: Dad,Eve", "work: Joy" }));
}

void VCardTest::addedFoldersAreReadTheSameWay()
{
    QTemporaryDir dir;
    const QString own = dir.filePath("Parlane/contacts");
    const QString synced = dir.filePath("contacts");
    writeFiles(synced, { { "default/a1.vcf", card("UID:a1\nN:Kim;Mum;;;") } });
    writeFiles(dir.filePath("kpeoplevcard"), { { "kdeconnect-0f3a/b1.vcf", card("UID:b1\nN:Park;Eve;;;") } });
    writeFile(dir.filePath("not-a-folder"), kAnn);

    VCardContactStore store(own);
    QVERIFY(store.allContacts().isEmpty());
    store.setAddedFolders({ synced, dir.filePath("kpeoplevcard"), dir.filePath("gone"), dir.filePath("not-a-folder") });
    QVERIFY(store.isAuthorized());
    QCOMPARE(groupSummaries(store), (QStringList { "default: Mum", "kdeconnect-0f3a: Eve" }));
    QCOMPARE(folderStates(store.readReport(), dir.path()),
        (QStringList { "Parlane/contacts missing []", "contacts read []",
            "contacts/default read list default [a1.vcf=1]", "kpeoplevcard read []",
            "kpeoplevcard/kdeconnect-0f3a read list kdeconnect-0f3a [b1.vcf=1]", "gone missing []",
            "not-a-folder unreadable []" }));

    // Taken away again, even while nothing changed on disk.
    store.setAddedFolders({ dir.filePath("kpeoplevcard") });
    QCOMPARE(groupSummaries(store), (QStringList { "kdeconnect-0f3a: Eve" }));
    store.setAddedFolders({});
    QVERIFY(store.groups().isEmpty());
}

void VCardTest::reportTellsWhatWasPassedOver()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a-group.vcf"),
        "BEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:Club\nUID:g1\nMEMBER:urn:uuid:nobody\nMEMBER:urn:uuid:g1\n"
        "MEMBER:urn:uuid:p1\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:4.0\nUID:p1\nN:Lee;Ann;;;\nTEL:\nTEL;TYPE=CELL:+15550100001\nEND:VCARD\n");
    // A 2.1 photo folded without indent is the photo's own data: nothing of worth is lost with it.
    writeFile(dir.filePath("b-lines.vcf"),
        "BEGIN:VCARD\nVERSION:2.1\nN:Stone;Bob\nPHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ\n/9j/irregular\n\n"
        "TEL;CELL:555 123 0002\nthis is no property\nnor\xFF this\n;;;:\nEND:VCARD\n");
    writeFile(dir.filePath("c-cut.vcf"), "BEGIN:VCARD\nVERSION:3.0\nN:Young;Cy;;;\nTEL;TYPE=CELL:555");
    writeFile(dir.filePath("d-binary.vcf"), QByteArrayLiteral("\x89PNG\r\n\x1a\n\x00\x00"));
    writeFile(dir.filePath("e-twice.vcf"),
        "BEGIN:VCARD\nVERSION:4.0\nUID:e1\nN:Ode;Joy;;;\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:4.0\nUID:e1\nN:Ode;Joy;;;\nEND:VCARD\n");

    VCardContactStore store(dir.path());
    const AddressBookReport report = store.readReport();
    QStringList skipped;
    for (const AddressBookReport::Skipped &s : report.skipped)
        skipped.append(
            QStringLiteral("%1:%2 %3 x%4").arg(QFileInfo(s.file).fileName()).arg(s.line).arg(s.reason).arg(s.count));
    QCOMPARE(skipped,
        (QStringList {
            "a-group.vcf:1 A group member that names no card in the address book was skipped. x1",
            "a-group.vcf:1 A group member that names a group was skipped. x1",
            "a-group.vcf:10 A TEL property without a number was skipped. x1",
            "b-lines.vcf:8 A line that isn't a vCard property was skipped. x3",
            "c-cut.vcf:1 The file ends inside a card; what was read of it is kept. x1",
            "d-binary.vcf:0 The file holds no vCard. x1",
            "e-twice.vcf:6 A card with the same UID as the card at line 1 of " + dir.filePath("e-twice.vcf")
                + " was read as the same person. x1",
        }));
    QCOMPARE(folderStates(report, dir.path()),
        (QStringList { ". read [a-group.vcf=2,b-lines.vcf=1,c-cut.vcf=1,d-binary.vcf=0,e-twice.vcf=2]" }));
    QCOMPARE(report.people, 4);
}

void VCardTest::readsFromSeveralThreads()
{
    // The store may be read from worker threads while the settings choose its folders.
    QTemporaryDir dir;
    writeFiles(dir.filePath("own"), { { "a.vcf", kAnn + kBob } });
    writeFiles(dir.filePath("added"), { { "friends/c.vcf", kCy } });
    VCardContactStore store(dir.filePath("own"));
    QList<QThread *> readers;
    QAtomicInt odd = 0;
    for (int t = 0; t < 4; ++t) {
        readers.append(QThread::create([&] {
            for (int i = 0; i < 200; ++i) {
                const qsizetype n = store.allContacts().size();
                if (n != 2 && n != 3)
                    odd.fetchAndAddRelaxed(1);
                store.groups();
            }
        }));
        readers.last()->start();
    }
    for (int i = 0; i < 200; ++i)
        store.setAddedFolders(i % 2 ? QStringList { dir.filePath("added") } : QStringList {});
    for (QThread *t : readers) {
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(odd.loadRelaxed(), 0);
}

QTEST_GUILESS_MAIN(VCardTest)
#include "test_vcard.moc"
