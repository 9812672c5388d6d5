#include <AppConfig.h>
#include <AppFolder.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ManualClock.h>
#include <MessagesDB.h>
#include <ModelFixture.h>
#include <OptOutStore.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <RunLog.h>
#include <SaveFile.h>
#include <TestHome.h>
#include <Worker.h>
#include <csignal>
#include <functional>
#include <qcoro/qcorotask.h>
#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

// A limit on the size of every file this process writes, as `ulimit -f` sets one, for as long as it lives.
// A write past it fails with EFBIG (the signal that would end the process is ignored, as a shell can).
struct FileSizeLimit
{
    rlimit before {};
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limit = before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
};

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

LogEntry entry(int i)
{
    LogEntry e;
    e.time = QDateTime(QDate(2025, 3, 14), QTime(9, 0).addSecs(i * 60), QTimeZone::utc());
    e.runName = QStringLiteral("Spring party");
    e.name = QStringLiteral("Person %1").arg(i);
    e.phone = QStringLiteral("+1555010%1").arg(i, 4, 10, QLatin1Char('0'));
    e.service = QStringLiteral("iMessage");
    e.line = QStringLiteral("+15559876543");
    e.status = QStringLiteral("sent");
    e.detail = QStringLiteral("Delivered to the person's phone, as the history says.");
    return e;
}

OptOut optOut(int i)
{
    const QDateTime t(QDate(2025, 3, 12), QTime(18, 2, 11, 734), QTimeZone::utc());
    return OptOut { QStringLiteral("+1555023%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Person %1").arg(i),
        QStringLiteral("Please stop texting me, thank you"), t.addSecs(i), t.addSecs(i + 60), std::nullopt };
}

} // namespace

class ConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void fileFormatIsSortedPrettyAndLeavesOutAbsentOptionals();
    void roundTripKeepsEveryField();
    void readRules_data();
    void readRules();
    void phoneRegionRead_data();
    void phoneRegionRead();
    void wrongTypeAnywhereIgnoresTheWholeFile_data();
    void wrongTypeAnywhereIgnoresTheWholeFile();
    void unreadableFileGivesDefaultsAndStaysUntouched();
    void handEditedNumbersAreClamped_data();
    void handEditedNumbersAreClamped();
    void aHugeVerificationWaitStillWaitsForTheRecord();
    void saveReplacesAtomically();
    void aFailedSaveKeepsTheOldFile_data();
    void aFailedSaveKeepsTheOldFile();
    void aSettingsSaveThatFailsIsToldOnce();
    void equalityCoversEveryField();
    void anEarlierVersionsFileReadsAndWritesAsItWas();
    void addressBookFoldersAreKeptOnlyWhenThereAreSome();
    void spreadsheetsAreKeptOnlyWhenThereAreSome();
    void minutesOfDay_data();
    void minutesOfDay();
    void sendingHours_data();
    void sendingHours();
    void legacyFolderMovesOnce();
    void bothFoldersLeaveLegacyUntouched();
};

void ConfigTest::defaults()
{
    const AppConfig c;
    QCOMPARE(c.senderNumber, QString());
    QCOMPARE(c.delayMin, 30.0);
    QCOMPARE(c.delayMax, 60.0);
    QCOMPARE(c.maxPerRun, 60);
    QCOMPARE(c.sendingStart, QStringLiteral("10:00"));
    QCOMPARE(c.sendingEnd, QStringLiteral("20:00"));
    QCOMPARE(c.maxFailures, 3);
    QCOMPARE(c.verifyWait, 20.0);
    QVERIFY(!c.selectedListId);
    QVERIFY(c.templates.isEmpty() && c.notes.isEmpty() && c.picks.isEmpty());
    QCOMPARE(c.termsAccepted, QString());
    QVERIFY(!c.termsAcceptedAt);
    QVERIFY(c.addressBookFolders.isEmpty());
}

void ConfigTest::fileFormatIsSortedPrettyAndLeavesOutAbsentOptionals()
{
    AppConfig c;
    c.templates.insert(QStringLiteral("zeta"), QStringLiteral("z"));
    c.templates.insert(QStringLiteral("alpha"), QStringLiteral("a"));
    const QString text = QString::fromUtf8(c.toJson());
    QVERIFY(!text.contains(QStringLiteral("selectedGroupID")));
    QVERIFY(!text.contains(QStringLiteral("termsAcceptedAt")));
    QVERIFY(!text.contains(QStringLiteral("phoneRegion")));
    QVERIFY(!text.contains(QStringLiteral("null")));
    // One member per line, keys of every level in order.
    const QStringList expectedOrder{"delayMax", "delayMin", "maxFailures", "maxPerRun", "notes", "picks",
                                    "quietEnd", "quietStart", "senderNumber", "templates", "alpha", "zeta",
                                    "termsAccepted", "verifyWait"};
    qsizetype last = -1;
    for (const QString &key : expectedOrder) {
        const qsizetype at = text.indexOf(QLatin1Char('"') + key + QLatin1Char('"'));
        QVERIFY2(at > last, qPrintable(key));
        last = at;
    }
    QVERIFY(text.count(QLatin1Char('\n')) >= 14);

    c.selectedListId = QStringLiteral("g1");
    c.termsAcceptedAt = 756000000.25;
    const QJsonObject o = QJsonDocument::fromJson(c.toJson()).object();
    QCOMPARE(o.value(QStringLiteral("selectedGroupID")).toString(), QStringLiteral("g1"));
    QCOMPARE(o.value(QStringLiteral("termsAcceptedAt")).toDouble(), 756000000.25);
}

void ConfigTest::roundTripKeepsEveryField()
{
    AppConfig c;
    c.senderNumber = QStringLiteral("+15551234567");
    c.delayMin = 12.5;
    c.delayMax = 90;
    c.maxPerRun = 5;
    c.sendingStart = QStringLiteral("07:05");
    c.sendingEnd = QStringLiteral("x");
    c.maxFailures = 7;
    c.verifyWait = 3.5;
    c.selectedListId = QStringLiteral("__all_contacts__");
    c.templates.insert(QStringLiteral("g"), QStringLiteral("Hi {first_name}\n---\nYo \"quoted\" é"));
    c.notes.insert(QStringLiteral("p1"), QStringLiteral("  see you  "));
    c.picks.insert(QStringLiteral("g"), {QStringLiteral("p1"), QStringLiteral("p2")});
    c.picks.insert(QStringLiteral("empty"), {});
    c.termsAccepted = QStringLiteral("1");
    c.termsAcceptedAt = 787654321.123456;
    c.phoneRegion = QStringLiteral("GB");
    c.addressBookFolders = { QStringLiteral("/home/ann/.local/share/contacts"), QStringLiteral("/media/ann/Adressbuch") };
    c.spreadsheets = { { QStringLiteral("/home/ann/Members.csv"), QStringLiteral("Mobile"), QStringLiteral("Vorname"),
                           QStringLiteral("Name"), QStringLiteral("Member no") },
        { QStringLiteral("/home/ann/Guests.xlsx"), {}, {}, {}, {} } };
    const auto back = AppConfig::fromJson(c.toJson());
    QVERIFY(back);
    QCOMPARE(*back, c);
}

void ConfigTest::readRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("hasGroup");
    QTest::addColumn<double>("delayMin");

    QTest::newRow("only a sender") << QByteArray(R"({"senderNumber":"+15550001111"})") << "+15550001111" << false << 30.0;
    QTest::newRow("null takes the default") << QByteArray(R"({"selectedGroupID":null,"delayMin":null})") << "" << false << 30.0;
    QTest::newRow("unknown key ignored") << QByteArray(R"({"colour":"blue","delayMin":5})") << "" << false << 5.0;
    QTest::newRow("group present") << QByteArray(R"({"selectedGroupID":"abc"})") << "" << true << 30.0;
    QTest::newRow("integral number for an integer") << QByteArray(R"({"maxPerRun":10.0})") << "" << false << 30.0;
}

void ConfigTest::readRules()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, sender);
    QFETCH(bool, hasGroup);
    QFETCH(double, delayMin);
    const auto c = AppConfig::fromJson(json);
    QVERIFY(c);
    QCOMPARE(c->senderNumber, sender);
    QCOMPARE(c->selectedListId.has_value(), hasGroup);
    QCOMPARE(c->delayMin, delayMin);
    QCOMPARE(c->maxFailures, 3);
}

void ConfigTest::phoneRegionRead_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("region"); // empty: absent
    QTest::newRow("a file from before the setting")
        << QByteArray(R"({"senderNumber":"+15550001111","delayMin":5})") << "";
    QTest::newRow("chosen") << QByteArray(R"({"phoneRegion":"GB"})") << "GB";
    QTest::newRow("null follows the locale") << QByteArray(R"({"phoneRegion":null})") << "";
}

void ConfigTest::phoneRegionRead()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, region);
    const auto c = AppConfig::fromJson(json);
    QVERIFY(c);
    QCOMPARE(c->phoneRegion.has_value(), !region.isEmpty());
    QCOMPARE(c->phoneRegionText(), region);
    // Everything else reads as it did before the key existed.
    AppConfig without = *c;
    without.phoneRegion.reset();
    QJsonObject o = QJsonDocument::fromJson(json).object();
    o.remove(QStringLiteral("phoneRegion"));
    QCOMPARE(AppConfig::fromJson(QJsonDocument(o).toJson()), std::optional<AppConfig>(without));
}

void ConfigTest::wrongTypeAnywhereIgnoresTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("delayMin as string") << QByteArray(R"({"senderNumber":"+1555","delayMin":"30"})");
    QTest::newRow("fractional integer") << QByteArray(R"({"maxPerRun":2.5})");
    QTest::newRow("note not a string") << QByteArray(R"({"notes":{"a":1}})");
    QTest::newRow("pick not an array") << QByteArray(R"({"picks":{"g":"p1"}})");
    QTest::newRow("pick element not a string") << QByteArray(R"({"picks":{"g":["p1",2]}})");
    QTest::newRow("terms date as string") << QByteArray(R"({"termsAcceptedAt":"yesterday"})");
    QTest::newRow("phone region as number") << QByteArray(R"({"phoneRegion":44})");
    QTest::newRow("address book folders not a list") << QByteArray(R"({"addressBookFolders":"/home/ann"})");
    QTest::newRow("an address book folder not a string") << QByteArray(R"({"addressBookFolders":["/a",7]})");
    QTest::newRow("spreadsheets not a list") << QByteArray(R"({"spreadsheets":{"path":"/a.csv"}})");
    QTest::newRow("a spreadsheet not an object") << QByteArray(R"({"spreadsheets":["/a.csv"]})");
    QTest::newRow("a spreadsheet without a path") << QByteArray(R"({"spreadsheets":[{"phoneColumn":"Mobile"}]})");
    QTest::newRow("a spreadsheet column not a string")
        << QByteArray(R"({"spreadsheets":[{"path":"/a.csv","phoneColumn":3}]})");
    QTest::newRow("top level array") << QByteArray(R"([1,2])");
    QTest::newRow("truncated") << QByteArray(R"({"senderNumber":"+15)");
    QTest::newRow("not UTF-8") << QByteArray("{\"senderNumber\":\"\xff\xfe\"}");
    QTest::newRow("empty") << QByteArray();
}

void ConfigTest::wrongTypeAnywhereIgnoresTheWholeFile()
{
    QFETCH(QByteArray, json);
    QVERIFY(!AppConfig::fromJson(json));
}

void ConfigTest::unreadableFileGivesDefaultsAndStaysUntouched()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(AppConfig::load(path) == AppConfig());
    QVERIFY(!QFile::exists(path));

    const QByteArray bad = R"({"delayMin":"30","senderNumber":"+15550001111"})";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bad);
    f.close();
    QVERIFY(AppConfig::load(path) == AppConfig());
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), bad);
}

void ConfigTest::handEditedNumbersAreClamped_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("delayMin");
    QTest::addColumn<double>("delayMax");
    QTest::addColumn<double>("verifyWait");
    QTest::addColumn<qint64>("maxPerRun");
    QTest::addColumn<qint64>("maxFailures");
    QTest::newRow("inside") << QByteArray(R"({"delayMin":2.5,"delayMax":90,"verifyWait":0,"maxPerRun":7,"maxFailures":0})")
                            << 2.5 << 90.0 << 0.0 << qint64(7) << qint64(0);
    QTest::newRow("huge") << QByteArray(R"({"delayMin":1e300,"delayMax":1e20,"verifyWait":1e300,"maxPerRun":9e18,"maxFailures":1e15})")
                          << 86400.0 << 86400.0 << 86400.0 << qint64(1000000) << qint64(1000000);
    QTest::newRow("negative") << QByteArray(R"({"delayMin":-5,"delayMax":-1e300,"verifyWait":-20,"maxPerRun":-3,"maxFailures":-9e18})")
                              << 0.0 << 0.0 << 0.0 << qint64(0) << qint64(0);
}

void ConfigTest::handEditedNumbersAreClamped()
{
    QFETCH(QByteArray, json);
    QFETCH(double, delayMin);
    QFETCH(double, delayMax);
    QFETCH(double, verifyWait);
    QFETCH(qint64, maxPerRun);
    QFETCH(qint64, maxFailures);
    const std::optional<AppConfig> c = AppConfig::fromJson(json);
    QVERIFY(c);
    QCOMPARE(c->delayMin, delayMin);
    QCOMPARE(c->delayMax, delayMax);
    QCOMPARE(c->verifyWait, verifyWait);
    QCOMPARE(c->maxPerRun, maxPerRun);
    QCOMPARE(c->maxFailures, maxFailures);
    QCOMPARE(AppConfig::milliseconds(c->verifyWait), qint64(verifyWait * 1000));
}

void ConfigTest::aHugeVerificationWaitStillWaitsForTheRecord()
{
    Worker worker;
    // A wait of 1e300 seconds, as a hand-edited file may hold and the engine hands on: the history is still
    // polled until the text settles (the conversion to milliseconds overflowed, and the wait ended at once).
    TestHome home;
    ManualClock clock(QDateTime(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc()));
    HistoryWriter history(home.historyFile());
    HistoryWriter::Message m;
    m.handle = QStringLiteral("+15550000001");
    m.service = QStringLiteral("iMessage");
    m.text = QStringLiteral("Hi");
    m.date = HistoryTime::fromDateTime(clock.now());
    const qint64 row = history.insertMessage(m);
    QCoro::Task<std::optional<SentRecord>> waiting
        = MessagesDB::waitForRecord(worker, clock, m.handle, m.date, 1e300);
    QVERIFY(clock.advanceUntil([&] { return waiting.isReady(); }, 3s, 100ms) == false);
    history.settle(row, true, true, 0, QStringLiteral("+15559876543"), QStringLiteral("iMessage"));
    QVERIFY(clock.advanceUntil([&] { return waiting.isReady(); }, 10s, 100ms));
    const std::optional<SentRecord> record = QCoro::waitFor(std::move(waiting));
    QVERIFY(record && record->sent);
}

void ConfigTest::saveReplacesAtomically()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    AppConfig c;
    c.senderNumber = QStringLiteral("+15551112222");
    QVERIFY(c.save(path));
    QCOMPARE(AppConfig::load(path), c);
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("config.json")});
    // A folder that cannot be written keeps the old content and reports nothing outward.
    QVERIFY(!c.save(dir.filePath(QStringLiteral("missing/folder/config.json"))));
}

void ConfigTest::aFailedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("viaLink"); // the file a symbolic link to where it really is; else a file-size limit
    // Each new content is a few kilobytes, under the 16 KB that QSaveFile keeps in memory until it commits.
    QTest::newRow("settings, file-size limit") << "settings" << false;
    QTest::newRow("run log, file-size limit") << "run log" << false;
    QTest::newRow("opt-outs, file-size limit") << "opt-outs" << false;
    QTest::newRow("run log, a link") << "run log" << true;
    QTest::newRow("opt-outs, a link") << "opt-outs" << true;
}

void ConfigTest::aFailedSaveKeepsTheOldFile()
{
    QFETCH(QString, store);
    QFETCH(bool, viaLink);
    TestHome home;
    AppFolder::setApplicationSupportFolder(home.supportFolder());
    QVERIFY(QDir().mkpath(home.logsFolder()));
    QString path;
    // Each store written small as it was, and the save of its larger new content: nothing when it was written.
    std::function<std::optional<QString>()> save;
    if (store == QLatin1String("settings")) {
        path = home.configFile();
        AppConfig old;
        old.senderNumber = QStringLiteral("+15551112222");
        QVERIFY(old.save(path));
        save = [path] {
            AppConfig c;
            c.senderNumber = QStringLiteral("+15551112222");
            c.templates.insert(QStringLiteral("g1"), QString(2000, QLatin1Char('x')));
            QString problem;
            return c.save(path, &problem) ? std::nullopt : std::optional<QString>(problem);
        };
    } else if (store == QLatin1String("run log")) {
        path = runLogPath(QStringLiteral("Spring party"));
        QVERIFY(appendLog(entry(1)) && appendLog(entry(2)));
        save = [] {
            QList<LogEntry> all;
            for (int i = 1; i <= 20; ++i)
                all.append(entry(i));
            return saveLog(QStringLiteral("Spring party"), all) ? std::nullopt
                                                                : std::optional<QString>(QStringLiteral("failed"));
        };
    } else {
        path = QDir(home.dataFolder()).filePath(QStringLiteral("optouts.json"));
        QCOMPARE(OptOutStore::write(path, { optOut(1) }), std::nullopt);
        save = [path] {
            QList<OptOut> all;
            for (int i = 1; i <= 10; ++i)
                all.append(optOut(i));
            return OptOutStore::write(path, all);
        };
    }
    if (viaLink) {
        const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
        QVERIFY(QFile::rename(path, elsewhere));
        QVERIFY(QFile::link(elsewhere, path));
    }
    const QByteArray before = bytesOf(path);
    QVERIFY(!before.isEmpty() && before.size() < 1024);
    const QStringList files = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::System);

    std::optional<QString> problem;
    {
        const FileSizeLimit limit(viaLink ? RLIM_INFINITY : 1024);
        problem = save();
    }
    QVERIFY(problem);
    QVERIFY2(!problem->isEmpty(), "no reason given");
    QCOMPARE(bytesOf(path), before);
    QCOMPARE(QFileInfo(path).isSymLink(), viaLink);
    // No copy left beside it either.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::System), files);

    if (!viaLink) {
        // The same save, without the limit, goes through: it was the limit that stopped it.
        QCOMPARE(save(), std::nullopt);
        QVERIFY(bytesOf(path).size() > 2000);
    }
}

void ConfigTest::aSettingsSaveThatFailsIsToldOnce()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    AppConfig c = m.config();
    c.senderNumber = QStringLiteral("+15551112222");
    m.setConfig(c);
    const QByteArray kept = bytesOf(f.home.configFile());
    QVERIFY(!kept.isEmpty());
    auto change = [&](int n) {
        AppConfig next = m.config();
        next.templates.insert(QStringLiteral("g1"), QString(2000 + n, QLatin1Char('x')));
        m.setConfig(next);
    };

    {
        const FileSizeLimit limit(1024);
        change(1);
        QCOMPARE(m.alertText(),
            QStringLiteral("Parlane couldn't save its settings to %1: file too large. Your changes hold until Parlane "
                           "quits; each further change tries to save them again.")
                .arg(f.home.configFile()));
        m.setAlert(std::nullopt);
        // Told once: the next change that fails says nothing more.
        change(2);
        QVERIFY(!m.hasAlert());
    }
    QCOMPARE(bytesOf(f.home.configFile()), kept);
    QCOMPARE(m.config().templates.value(QStringLiteral("g1")).size(), 2002);

    // A change that can be written writes the whole record; a failure after it is told again.
    change(3);
    QCOMPARE(AppConfig::load(f.home.configFile()), m.config());
    {
        const FileSizeLimit limit(1024);
        change(4);
        QVERIFY(m.hasAlert());
    }
}

void ConfigTest::equalityCoversEveryField()
{
    AppConfig a;
    AppConfig b;
    QVERIFY(a == b);
    b.termsAcceptedAt = 1.0;
    QVERIFY(a != b);
    b = a;
    b.picks.insert(QStringLiteral("g"), {});
    QVERIFY(a != b);
    b = a;
    b.selectedListId = QString();
    QVERIFY(a != b); // present-but-empty differs from absent
    b = a;
    b.phoneRegion = QStringLiteral("US");
    QVERIFY(a != b); // a chosen region differs from following the locale, even where they agree
    b = a;
    b.addressBookFolders = { QStringLiteral("/media/ann/contacts") };
    QVERIFY(a != b);
}

void ConfigTest::anEarlierVersionsFileReadsAndWritesAsItWas()
{
    // Written by a version without address book folders.
    const QByteArray earlier = R"({
    "delayMax": 60,
    "delayMin": 30,
    "maxFailures": 3,
    "maxPerRun": 60,
    "notes": {
        "P-1": "see you"
    },
    "picks": {
        "__all_contacts__": [
            "P-1"
        ]
    },
    "quietEnd": "20:00",
    "quietStart": "10:00",
    "selectedGroupID": "__all_contacts__",
    "senderNumber": "+15551234567",
    "templates": {
        "__all_contacts__": "Hi {first_name}"
    },
    "termsAccepted": "1",
    "termsAcceptedAt": 760000000.5,
    "verifyWait": 20
}
)";
    const auto c = AppConfig::fromJson(earlier);
    QVERIFY(c);
    QVERIFY(c->addressBookFolders.isEmpty());
    QCOMPARE(c->notes.value(QStringLiteral("P-1")), QStringLiteral("see you"));
    QCOMPARE(c->toJson(), earlier);
}

void ConfigTest::addressBookFoldersAreKeptOnlyWhenThereAreSome()
{
    AppConfig c;
    QVERIFY(!QJsonDocument::fromJson(c.toJson()).object().contains(QStringLiteral("addressBookFolders")));
    c.addressBookFolders = { QStringLiteral("/home/ann/.local/share/kpeoplevcard") };
    const QJsonObject o = QJsonDocument::fromJson(c.toJson()).object();
    QCOMPARE(o.value(QStringLiteral("addressBookFolders")).toArray().toVariantList(),
        QVariantList { QStringLiteral("/home/ann/.local/share/kpeoplevcard") });
    QCOMPARE(AppConfig::fromJson(R"({"addressBookFolders":null})")->addressBookFolders, QStringList());
}

void ConfigTest::spreadsheetsAreKeptOnlyWhenThereAreSome()
{
    AppConfig c;
    QVERIFY(!QJsonDocument::fromJson(c.toJson()).object().contains(QStringLiteral("spreadsheets")));
    c.spreadsheets = { { QStringLiteral("/home/ann/Members.csv"), QStringLiteral("Mobile"), {}, {}, {} } };
    const QJsonObject o = QJsonDocument::fromJson(c.toJson()).object();
    // The columns left to the file's own reading are not written: a later guess may find better ones.
    QCOMPARE(o.value(QStringLiteral("spreadsheets")).toArray().first().toObject().toVariantMap(),
        (QVariantMap { { QStringLiteral("path"), QStringLiteral("/home/ann/Members.csv") },
            { QStringLiteral("phoneColumn"), QStringLiteral("Mobile") } }));
    QVERIFY(c.spreadsheet(QStringLiteral("/home/ann/Members.csv")));
    QVERIFY(!c.spreadsheet(QStringLiteral("/home/ann/members.csv")));
}

void ConfigTest::minutesOfDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("minutes"); // -1: no result
    QTest::newRow("20:00") << "20:00" << qint64(1200);
    QTest::newRow("7:5") << "7:5" << qint64(425);
    QTest::newRow("25:00") << "25:00" << qint64(1500);
    QTest::newRow("three numbers") << "10:00:30" << qint64(-1);
    QTest::newRow("junk piece dropped") << "x:10:30" << qint64(630);
    QTest::newRow("empty pieces dropped") << "::9::15:" << qint64(555);
    QTest::newRow("signs") << "+1:-5" << qint64(55);
    QTest::newRow("blank inside") << " 9:15" << qint64(-1);
    QTest::newRow("one number") << "0930" << qint64(-1);
    QTest::newRow("text") << "abc" << qint64(-1);
    QTest::newRow("overflow") << "999999999999999999:1" << qint64(-1);
    QTest::newRow("lone sign") << "+:10:20" << qint64(620);
}

void ConfigTest::minutesOfDay()
{
    QFETCH(QString, text);
    QFETCH(qint64, minutes);
    const auto m = ::minutesOfDay(text);
    if (minutes < 0)
        QVERIFY(!m);
    else
        QCOMPARE(m.value_or(-1), minutes);
}

void ConfigTest::sendingHours_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QTime>("at");
    QTest::addColumn<bool>("outside");
    QTest::newRow("default before") << "10:00" << "20:00" << QTime(9, 59) << true;
    QTest::newRow("default at start") << "10:00" << "20:00" << QTime(10, 0) << false;
    QTest::newRow("default end minute") << "10:00" << "20:00" << QTime(20, 0, 59) << false;
    QTest::newRow("default after") << "10:00" << "20:00" << QTime(20, 1) << true;
    QTest::newRow("night 23:30") << "22:00" << "06:00" << QTime(23, 30) << false;
    QTest::newRow("night 05:59") << "22:00" << "06:00" << QTime(5, 59) << false;
    QTest::newRow("night noon") << "22:00" << "06:00" << QTime(12, 0) << true;
    QTest::newRow("night 06:00") << "22:00" << "06:00" << QTime(6, 0) << false;
    QTest::newRow("night 22:00") << "22:00" << "06:00" << QTime(22, 0) << false;
    QTest::newRow("one minute inside") << "09:00" << "09:00" << QTime(9, 0) << false;
    QTest::newRow("one minute outside") << "09:00" << "09:00" << QTime(9, 1) << true;
    QTest::newRow("unreadable end") << "10:00" << "abc" << QTime(3, 0) << false;
}

void ConfigTest::sendingHours()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QTime, at);
    QFETCH(bool, outside);
    AppConfig c;
    c.sendingStart = start;
    c.sendingEnd = end;
    QCOMPARE(c.isOutsideSendingHours(QDateTime(QDate(2025, 3, 14), at)), outside);
}

void ConfigTest::legacyFolderMovesOnce()
{
    QTemporaryDir support;
    QDir(support.path()).mkpath(QStringLiteral("Brevatto/logs"));
    QFile f(support.filePath(QStringLiteral("Brevatto/config.json")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"senderNumber":"+15550009999"})");
    f.close();
    AppFolder::setApplicationSupportFolder(support.path());
    QCOMPARE(AppFolder::path(), support.filePath(QStringLiteral("Parlane")));
    QVERIFY(!QFileInfo::exists(support.filePath(QStringLiteral("Brevatto"))));
    QVERIFY(QFileInfo(support.filePath(QStringLiteral("Parlane/logs"))).isDir());
    QCOMPARE(AppConfig::load().senderNumber, QStringLiteral("+15550009999"));
    QCOMPARE(AppFolder::logsFolder(), support.filePath(QStringLiteral("Parlane/logs")));
}

void ConfigTest::bothFoldersLeaveLegacyUntouched()
{
    QTemporaryDir support;
    QDir(support.path()).mkpath(QStringLiteral("Brevatto"));
    QDir(support.path()).mkpath(QStringLiteral("Parlane"));
    AppFolder::setApplicationSupportFolder(support.path());
    AppFolder::path();
    QVERIFY(QFileInfo(support.filePath(QStringLiteral("Brevatto"))).isDir());
    QVERIFY(QFileInfo(support.filePath(QStringLiteral("Parlane"))).isDir());

    // A data folder that cannot be made is no error: the locations are still given.
    QTemporaryDir blocked;
    QFile plain(blocked.filePath(QStringLiteral("share")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    AppFolder::setApplicationSupportFolder(blocked.filePath(QStringLiteral("share")));
    QVERIFY(!AppFolder::configFile().isEmpty());
    AppConfig().save();
}

QTEST_GUILESS_MAIN(ConfigTest)
#include "test_config.moc"
