#include <qcoro/qcorotask.h>
#include <AliasNumbers.h>
#include <FixedAliasSource.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <LineUseCache.h>
#include <MessagesDB.h>
#include <ModelFixture.h>
#include <PreferencesAliasSource.h>
#include <QFile>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>
#include <Phone.h>
#include <PhoneRegion.h>
#include <sqlite3.h>

namespace {

void seedLine(const QString &line, int messages, const QDateTime &now)
{
    HistoryWriter w(MessagesDB::location());
    for (int i = 0; i < messages; ++i) {
        HistoryWriter::Message m;
        m.handle = QStringLiteral("+15551234567");
        m.line = line;
        m.date = HistoryTime::fromDateTime(now) - i;
        m.sent = true;
        w.insertMessage(m);
    }
}

QVariantMap aliases(const QVariant &all, const QVariant &selected = QVariant())
{
    QVariantMap m { { QStringLiteral("allAliases"), all } };
    if (selected.isValid())
        m.insert(QStringLiteral("selectedAliases"), selected);
    return m;
}

} // namespace

class NumbersTest : public QObject
{
    Q_OBJECT

private slots:
    void aliasShapes_data();
    void aliasShapes();
    void preferencesFile_data();
    void preferencesFile();
    void noHistory();
    void candidatesMergeHistoryAndAliases();
    void singleCandidateIsChosen_data();
    void singleCandidateIsChosen();
    void laterFailureKeepsChoiceAndTime();
    void lockedHistoryIsNotMissingAccess();
    void theRegionFollowsTheSendingNumber();
    void aStartBuildsOnTheCountsOfTheLast();
};

void NumbersTest::aliasShapes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("numbers");
    const QVariantList both { "+15551234567", "me@example.com", "+15559876543" };
    QTest::newRow("none") << QVariant() << QStringList();
    QTest::newRow("not a dictionary") << QVariant(both) << QStringList();
    QTest::newRow("empty dictionary") << QVariant(QVariantMap()) << QStringList();
    QTest::newRow("no allAliases") << QVariant(QVariantMap { { "selectedAliases", both } }) << QStringList();
    QTest::newRow("allAliases not all texts")
        << QVariant(aliases(QVariantList { "+15551234567", 5 }, QVariantList { "+15551234567" })) << QStringList();
    QTest::newRow("allAliases not a list") << QVariant(aliases("+15551234567")) << QStringList();
    QTest::newRow("selected phone taken")
        << QVariant(aliases(both, QVariantList { "+15551234567" })) << QStringList { "+15551234567" };
    QTest::newRow("selected only e-mail")
        << QVariant(aliases(both, QVariantList { "me@example.com" })) << QStringList { "+15551234567", "+15559876543" };
    QTest::newRow("selected not texts") << QVariant(aliases(both, QVariantList { 1, "+15551234567" }))
                                        << QStringList { "+15551234567", "+15559876543" };
    QTest::newRow("no selected") << QVariant(aliases(both)) << QStringList { "+15551234567", "+15559876543" };
    QTest::newRow("string lists") << QVariant(aliases(QStringList { "+15550001111" }, QStringList { "x@y.z" }))
                                  << QStringList { "+15550001111" };
    QTest::newRow("hash") << QVariant(QVariantHash { { "allAliases", both } })
                          << QStringList { "+15551234567", "+15559876543" };
}

void NumbersTest::aliasShapes()
{
    QFETCH(QVariant, value);
    QFETCH(QStringList, numbers);
    FixedAliasSource source;
    source.value = value;
    QCOMPARE(aliasNumbers(source), numbers);
}

void NumbersTest::preferencesFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("missing") << QByteArray() << QStringList();
    QTest::newRow("not json") << QByteArray("{\"IMD-IDS-Aliases\": [") << QStringList();
    QTest::newRow("no key") << QByteArray("{\"other\": {}}") << QStringList();
    QTest::newRow("value") << QByteArray(
        R"({"IMD-IDS-Aliases": {"allAliases": ["+15551234567", "me@example.com", "+15559876543"],
                          "selectedAliases": ["+15559876543"]}})")
                           << QStringList { "+15559876543" };
    QTest::newRow("numbers are not texts")
        << QByteArray(R"({"IMD-IDS-Aliases": {"allAliases": [15551234567]}})") << QStringList();
}

void NumbersTest::preferencesFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, numbers);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("com.apple.madrid.json"));
    if (!content.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QCOMPARE(aliasNumbers(PreferencesAliasSource(path)), numbers);
}

void NumbersTest::noHistory()
{
    ModelFixture f;
    f.aliases.value = aliases(QVariantList { "+15551234567" });
    AppModel &m = f.makeModel();
    QSignalSpy readable(m.history(), &HistoryAccess::statusChanged);
    QCoro::waitFor(m.history()->refreshTask());
    QVERIFY(!m.history()->readable());
    QCOMPARE(readable.count(), 1);
    QVERIFY(m.history()->historyError().startsWith(QStringLiteral("Couldn't open Messages history: ")));
    QVERIFY(m.history()->historyError().size() > 32);
    // The registered numbers are not offered either, and nothing is chosen.
    QVERIFY(m.history()->numbers().isEmpty());
    QVERIFY(m.config().senderNumber.isEmpty());
    QVERIFY(!m.history()->numbersCheckedAt());
    QVERIFY(!QFile::exists(f.home.historyFile()));
}

void NumbersTest::candidatesMergeHistoryAndAliases()
{
    ModelFixture f;
    seedLine(QStringLiteral("+15550000001"), 5, f.clock.now());
    seedLine(QStringLiteral("+15550000002"), 2, f.clock.now());
    // Selected numbers only; one equal to a history line, one twice, and one that is a history line written
    // differently, which is that line and not a second candidate.
    f.aliases.value = aliases(QVariantList { "+15559999999" },
        QVariantList { "+15550000002", "+15550000003", "+15550000003", "+1 555 000 0001" });
    AppModel &m = f.makeModel();
    m.firstStart()->setShowingFDAHelp(true);
    QCoro::waitFor(m.history()->refreshTask());
    QVERIFY(m.history()->readable());
    QVERIFY(m.history()->historyError().isEmpty());
    QVERIFY(!m.firstStart()->showingFDAHelp());
    const QList<NumberInfo> expected { { "+15550000001", 5 }, { "+15550000002", 2 }, { "+15550000003", 0 } };
    QCOMPARE(m.history()->numbers(), expected);
    QCOMPARE(m.history()->numbersCheckedAt(), std::optional<QDateTime>(f.clock.now()));
    // Several candidates: the user chooses.
    QVERIFY(m.config().senderNumber.isEmpty());
    QVERIFY(!QFile::exists(f.home.configFile()));
}

void NumbersTest::singleCandidateIsChosen_data()
{
    QTest::addColumn<QString>("historyLine");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("chosenBefore");
    QTest::addColumn<QString>("chosenAfter");
    QTest::newRow("from the history") << "+15550000001" << QString() << QString() << "+15550000001";
    QTest::newRow("from the aliases only") << QString() << "+15550000007" << QString() << "+15550000007";
    QTest::newRow("same in both") << "+15550000001"
                                  << "+15550000001" << QString() << "+15550000001";
    QTest::newRow("never replaced") << "+15550000001" << QString() << "+15558888888"
                                    << "+15558888888";
}

void NumbersTest::singleCandidateIsChosen()
{
    QFETCH(QString, historyLine);
    QFETCH(QString, alias);
    QFETCH(QString, chosenBefore);
    QFETCH(QString, chosenAfter);
    ModelFixture f;
    {
        HistoryWriter empty(MessagesDB::location());
    } // an empty but readable history
    if (!historyLine.isEmpty())
        seedLine(historyLine, 3, f.clock.now());
    if (!alias.isEmpty())
        f.aliases.value = aliases(QVariantList { alias });
    AppModel &m = f.makeModel();
    if (!chosenBefore.isEmpty()) {
        AppConfig c = m.config();
        c.senderNumber = chosenBefore;
        m.setConfig(c);
    }
    QCoro::waitFor(m.history()->refreshTask());
    QCOMPARE(m.history()->numbers().size(), 1);
    QCOMPARE(m.config().senderNumber, chosenAfter);
    QCOMPARE(AppConfig::load(f.home.configFile()).senderNumber, chosenAfter);
}

void NumbersTest::laterFailureKeepsChoiceAndTime()
{
    ModelFixture f;
    seedLine(QStringLiteral("+15550000001"), 1, f.clock.now());
    AppModel &m = f.makeModel();
    QCoro::waitFor(m.history()->refreshTask());
    const auto checkedAt = m.history()->numbersCheckedAt();
    QVERIFY(checkedAt);
    QFile::remove(f.home.historyFile());
    QFile::remove(f.home.historyFile() + QStringLiteral("-wal"));
    QFile::remove(f.home.historyFile() + QStringLiteral("-shm"));
    QFile garbage(f.home.historyFile());
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    f.clock.advance(std::chrono::minutes(1));
    QCoro::waitFor(m.history()->refreshTask());
    QVERIFY(!m.history()->readable());
    QCOMPARE(m.history()->historyError(), QStringLiteral("Couldn't read Messages history: file is not a database"));
    QVERIFY(m.history()->numbers().isEmpty());
    QCOMPARE(m.history()->numbersCheckedAt(), checkedAt);
    QCOMPARE(m.config().senderNumber, QStringLiteral("+15550000001"));
}

void NumbersTest::lockedHistoryIsNotMissingAccess()
{
    ModelFixture f;
    seedLine(QStringLiteral("+15550000001"), 1, f.clock.now());
    AppModel &m = f.makeModel();
    QCoro::waitFor(m.history()->refreshTask());
    QVERIFY(m.history()->readable());
    const QList<NumberInfo> before = m.history()->numbers();

    // Messages holding the database: a rollback-journal write lock shuts readers out entirely.
    sqlite3 *holder = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(f.home.historyFile()).constData(), &holder), SQLITE_OK);
    // The window's first look at the replies may still have the history open; the holder waits for it to
    // close, as Messages would (leaving WAL mode needs the file to itself, so no busy handler helps).
    int journal = SQLITE_BUSY;
    for (QDeadlineTimer patience(10000); !patience.hasExpired(); QTest::qWait(20)) {
        journal = sqlite3_exec(holder, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        if (journal != SQLITE_BUSY)
            break;
    }
    QCOMPARE(journal, SQLITE_OK);
    QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE; UPDATE message SET text = 'x';", nullptr, nullptr, nullptr),
             SQLITE_OK);
    QElapsedTimer waited;
    waited.start();
    QCoro::waitFor(m.history()->refreshTask());
    QVERIFY(waited.elapsed() < 1000);
    QVERIFY(m.history()->readable());
    QVERIFY(m.history()->historyError().isEmpty());
    QVERIFY(!m.firstStart()->fdaHelpVisible());
    QCOMPARE(m.history()->numbers(), before);
    try {
        MessagesDB reader;
        QFAIL("the locked history opened");
    } catch (const DBError &e) {
        QVERIFY(e.busy());
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    // A history that really cannot be read still says so.
    QFile::remove(f.home.historyFile());
    QCoro::waitFor(m.history()->refreshTask());
    QVERIFY(!m.history()->readable());
}

// Without a chosen region, a British sending number reads the people's numbers as British ones, as a British
// user writes them, whatever the locale says.
void NumbersTest::theRegionFollowsTheSendingNumber()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    ModelFixture f;
    seedLine(QStringLiteral("+447911123456"), 3, f.clock.now());
    f.store->add("a", "Ann", "Lee", "07911 123457");
    AppModel &m = f.makeModel();
    QCoro::waitFor(m.bootstrapTask());
    QCOMPARE(m.config().senderNumber, QStringLiteral("+447911123456"));
    QVERIFY(!m.config().phoneRegion);
    QCOMPARE(phoneRegion(), QStringLiteral("GB"));
    QCOMPARE(m.recipients()->recipients().value(0).phone, QStringLiteral("+447911123457"));
    QCOMPARE(displayPhone(m.config().senderNumber), QStringLiteral("07911 123456"));

    // A region chosen wins, and "Automatic" gives the choice back to the sending number.
    m.recipients()->choosePhoneRegion(QStringLiteral("US"));
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(phoneRegion(), QStringLiteral("US"));
    QVERIFY(!m.recipients()->recipients().value(0).usable);
    m.recipients()->choosePhoneRegion(QString());
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(phoneRegion(), QStringLiteral("GB"));
    QCOMPARE(m.recipients()->recipients().value(0).phone, QStringLiteral("+447911123457"));
}

void NumbersTest::aStartBuildsOnTheCountsOfTheLast()
{
    ModelFixture f;
    const QString line = QStringLiteral("+15550000001");
    seedLine(line, 3, f.clock.now());
    AppModel &m = f.makeModel();
    QCoro::waitFor(m.history()->refreshTask());
    QCOMPARE(m.history()->numbers(), (QList<NumberInfo> { { line, 3 } }));
    // The counts are in the data folder, up to the history's last message.
    QFile kept(LineUseCache::defaultPath());
    QVERIFY(kept.open(QIODevice::ReadWrite));
    std::optional<LineUseCache> counts = LineUseCache::fromJson(kept.readAll());
    QVERIFY(counts);
    QCOMPARE(counts->highest, MessagesDB().highestMessage());
    // A kept count no pass over the history would give shows that the next look reads the kept counts
    // and only the messages written since.
    counts->uses.first().count = 100;
    QVERIFY(kept.resize(0));
    kept.write(counts->toJson());
    kept.close();
    seedLine(line, 2, f.clock.now());
    QCoro::waitFor(m.history()->refreshTask());
    QCOMPARE(m.history()->numbers(), (QList<NumberInfo> { { line, 102 } }));
}

QTEST_GUILESS_MAIN(NumbersTest)
#include "test_numbers.moc"
