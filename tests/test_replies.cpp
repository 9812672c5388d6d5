#include <ContactsService.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ManualClock.h>
#include <MessagesDB.h>
#include <ModelFixture.h>
#include <OptOutPhrase.h>
#include <OptOutStore.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <RecipientListModel.h>
#include <Replies.h>
#include <ReplyTracker.h>
#include <Report.h>
#include <RunLog.h>
#include <RunName.h>
#include <SimulatedMessages.h>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

const QString kSender = QStringLiteral("+15551234567");
const QString kAnn = QStringLiteral("+15551230001");
const QString kBob = QStringLiteral("+15551230002");

qint64 at(const QDateTime &t)
{
    return HistoryTime::fromDateTime(t);
}

qint64 message(HistoryWriter &w, const QString &handle, bool fromMe, const QDateTime &t, const QString &text,
    const QStringList &group = {})
{
    HistoryWriter::Message m;
    m.handle = handle;
    m.fromMe = fromMe;
    m.date = at(t);
    m.sent = fromMe;
    m.delivered = fromMe;
    m.line = kSender;
    m.text = text;
    m.noText = text.isNull();
    if (!group.isEmpty()) {
        m.groupName = QStringLiteral("Climbing");
        m.groupMembers = group;
    }
    return w.insertMessage(m);
}

void logged(const QString &runName, const QString &name, const QString &phone, const QDateTime &t,
    const QString &status = QStringLiteral("sent"))
{
    LogEntry e;
    e.time = t;
    e.runName = runName;
    e.name = name;
    e.phone = phone;
    e.service = QStringLiteral("iMessage");
    e.status = status;
    appendLog(e);
}

// Ann and Bob in one list, checked, the terms accepted, the history there, the opt-outs read.
struct ReadyModel
{
    ModelFixture f;
    AppModel *m = nullptr;
    std::unique_ptr<HistoryWriter> history;

    ReadyModel()
    {
        history = std::make_unique<HistoryWriter>(f.home.historyFile());
        f.store->add("a", "Ann", "Lee", "555 123 0001");
        f.store->add("b", "Bob", "Stone", "555 123 0002");
        f.store->addGroup("g", "Friends", { "a", "b" });
        m = &f.makeModel();
        AppConfig c = m->config();
        c.selectedListId = QStringLiteral("g");
        c.senderNumber = kSender;
        c.termsAccepted = QStringLiteral("1");
        c.picks.insert("g", { "a", "b" });
        m->setConfig(c);
        m->replies()->refreshEveryMinute();
        QCoro::waitFor(m->recipients()->loadListsTask());
        m->plan()->setRunName(QStringLiteral("Spring party"));
        QCoro::waitFor(m->recipients()->loadRecipientsTask());
    }
    ~ReadyModel()
    {
        if (m->runner()->isActive()) {
            m->runner()->stop();
            f.clock.advanceUntil([&] { return !m->runner()->isActive(); }, 10min, 1s);
        }
    }
    const Recipient *person(const QString &id) const
    {
        for (const Recipient &r : m->recipients()->recipients()) {
            if (r.id == id)
                return &r;
        }
        return nullptr;
    }
};

} // namespace

class RepliesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void phrases_data();
    void phrases();
    void repliesComeAfterTheTextInTheOneToOneChat();
    void damagedFileIsKeptAsideAndReported();
    void optOutFoundDuringARunSkipsThePerson();
    void preflightRefusesAnOptedOutPerson();
    void allowAgainRestoresThePerson();
    void allowAgainHoldsAtEveryStart();
    void copiesOfOneReplyReadAsOne_data();
    void copiesOfOneReplyReadAsOne();
    void reportTellsRepliesAndOptOuts();
};

void RepliesTest::phrases_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("optOut");
    for (const char *yes : { "STOP", "stop", "  Stop!  ", "STOP ALL", "Unsubscribe", "cancel.", "END", "Quit",
             "opt out", "Opt-out", "Stop texting me", "please stop", "Please, stop!!", "remove me from this",
             "Don't text me again", "don\u2019t text me", "DO NOT TEXT ME", "Don't text me at work" })
        QTest::newRow(yes) << QString::fromUtf8(yes) << true;
    // Full-width and styled letters, as phone keyboards and fancy-text apps send them.
    for (const char *yes : { "ＳＴＯＰ", "𝐒𝐓𝐎𝐏", "𝓢𝓽𝓸𝓹 texting me", "ｕｎｓｕｂｓｃｒｉｂｅ", "ſtop" })
        QTest::newRow(yes) << QString::fromUtf8(yes) << true;
    for (const char *no : { "stop by later", "can't stop laughing", "Stopping by at 8", "the end is near",
             "cancel my 3pm?", "remove meat from the list", "Thanks! See you there", "", "quite", "stops",
             "I won't stop texting you", "ＳＴＯＰＳ", "𝐒𝐭𝐨𝐩 by later" })
        QTest::newRow(no) << QString::fromUtf8(no) << false;
}

void RepliesTest::phrases()
{
    QFETCH(QString, reply);
    QFETCH(bool, optOut);
    QCOMPARE(isOptOutReply(reply), optOut);
}

void RepliesTest::repliesComeAfterTheTextInTheOneToOneChat()
{
    TestHome home;
    HistoryWriter w(home.historyFile());
    const QDateTime sent(QDate(2025, 3, 12), QTime(18, 0), QTimeZone::utc());
    // The run log's time comes after the send by the wait for Messages' verdict.
    const QDateTime logged = sent.addSecs(20);
    message(w, kAnn, false, sent.addSecs(-600), QStringLiteral("Are you coming?")); // before the text
    message(w, kAnn, false, sent.addSecs(-30), QStringLiteral("hello?")); // just before it
    message(w, kAnn, true, sent, QStringLiteral("Hi Ann, party on Friday!"));
    message(w, kAnn, false, sent.addSecs(5), QStringLiteral("Yes!\nsee you")); // before the log's time
    message(w, kBob, false, sent.addSecs(60), QStringLiteral("STOP")); // another person
    message(w, kAnn, false, sent.addSecs(90), QStringLiteral("STOP"), { kAnn, kBob }); // a group chat
    {
        MessagesDB db;
        const auto r = Replies::after(db, kAnn, logged);
        QVERIFY(r);
        QCOMPARE(r->count, 1);
        QCOMPARE(r->newest.time, sent.addSecs(5));
        QCOMPARE(r->newest.text, QStringLiteral("Yes!\nsee you"));
        QVERIFY(!r->optOut);
        // In Berlin, 18:00:05 UTC is 7:00 PM; only the reply's first line shows.
        QCOMPARE(ReplyTracker::replyLine(*r), QStringLiteral("Replied \u00B7 7:00 PM \u00B7 Yes!"));
        // Bob's own chat holds his STOP; the group's STOP is nobody's one-to-one reply.
        QVERIFY(Replies::after(db, kBob, logged)->optOut);
    }
    // A later reaction has no text; it is the newest reply, and a STOP after it opts Ann out.
    message(w, kAnn, false, sent.addSecs(120), QString());
    MessagesDB db;
    auto r = Replies::after(db, kAnn, logged);
    QCOMPARE(r->count, 2);
    QVERIFY(!r->newest.text);
    QVERIFY(ReplyTracker::replyLine(*r).startsWith(QStringLiteral("Replied (attachment or reaction) \u00B7 ")));
    message(w, kAnn, false, sent.addSecs(180), QStringLiteral("Stop texting me please"));
    r = Replies::after(db, kAnn, logged);
    QCOMPARE(r->count, 3);
    QCOMPARE(r->optOut->text, QStringLiteral("Stop texting me please"));
    // Without a text of the user's in the history, only what came after the log's time counts.
    QVERIFY(!Replies::after(db, QStringLiteral("+15551239999"), logged));
    TestHome other;
    HistoryWriter bare(other.historyFile());
    message(bare, kAnn, false, logged.addSecs(-5), QStringLiteral("early"));
    message(bare, kAnn, false, logged.addSecs(5), QStringLiteral("late"));
    MessagesDB bareDb(other.historyFile());
    QCOMPARE(Replies::after(bareDb, kAnn, logged)->count, 1);
}

void RepliesTest::damagedFileIsKeptAsideAndReported()
{
    ModelFixture f;
    QDir().mkpath(f.home.dataFolder());
    const QString path = QDir(f.home.dataFolder()).filePath(QStringLiteral("optouts.json"));
    const QByteArray damaged = "{\"format\": 1, \"optOuts\": [{\"phone\": \"+15551230001\", \"name\": \"Ann";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    AppModel &m = f.makeModel();
    ManualClock::drain();
    QVERIFY(m.replies()->optOuts().records().isEmpty());
    const QString kept = path + QStringLiteral(".damaged-20250309-110000");
    QVERIFY(m.hasAlert());
    QVERIFY2(m.alertText().contains(kept), qPrintable(m.alertText()));
    QVERIFY(!QFile::exists(path));
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), damaged);

    // The next opt-out starts a new file; the kept one stays as it was.
    OptOut o { kAnn, QStringLiteral("Ann Lee"), QStringLiteral("STOP"), f.clock.now(), f.clock.now(), std::nullopt };
    QCoro::waitFor(m.replies()->noteTask(o));
    const OptOutStore::Read again = OptOutStore::read(path, f.clock.now());
    QVERIFY(!again.keptAside);
    QCOMPARE(again.records, QList<OptOut> { o });
    QVERIFY(QFile::exists(kept));
}

void RepliesTest::optOutFoundDuringARunSkipsThePerson()
{
    ReadyModel r;
    SimulatedMessages sim(r.f.clock, r.f.scripts);
    sim.setLine(kSender);
    // Bob was texted in an earlier run; he answers STOP to that while this run is under way.
    const QDateTime earlier = r.f.clock.now().addDays(-2);
    message(sim.writer(), kBob, true, earlier, QStringLiteral("Hi Bob"));
    logged(QStringLiteral("Book club"), QStringLiteral("Bob Stone"), kBob, earlier.addSecs(10));

    const QList<Item> items { { QStringLiteral("Ann Lee"), kAnn, QStringLiteral("Hi Ann") },
        { QStringLiteral("Bob Stone"), kBob, QStringLiteral("Hi Bob") } };
    AppConfig config = r.m->config();
    config.sendingStart = QStringLiteral("00:00");
    config.sendingEnd = QStringLiteral("23:59");
    r.m->runner()->start(QStringLiteral("Spring party"), items, config);
    QVERIFY(r.f.clock.advanceUntil([&] { return r.m->runner()->log().size() == 1; }, 120s, 500ms));
    message(sim.writer(), kBob, false, r.f.clock.now(), QStringLiteral("STOP"));
    // The minute's look finds it before the wait before Bob's text is over.
    QVERIFY(r.f.clock.advanceUntil([&] { return r.m->runner()->state() == Runner::State::done; }, 600s, 500ms));
    QVERIFY(r.m->replies()->askedNotToBeTexted(kBob));
    const QList<LogEntry> log = loadLog(QStringLiteral("Spring party")).toList();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[1].phone, kBob);
    QCOMPARE(log[1].status, QStringLiteral("skipped"));
    QCOMPARE(log[1].detail, QStringLiteral("Asked not to be texted."));
    QCOMPARE(sim.sends().size(), 1);
    QCOMPARE(sim.sends().first().handle, kAnn);
}

void RepliesTest::preflightRefusesAnOptedOutPerson()
{
    ReadyModel r;
    QCOMPARE(r.m->runController()->preflight(), std::nullopt);
    // Noted while the list still shows Bob checked (a list read in flight takes the marks on arrival).
    const QSignalSpy marked(r.m->replies(), &ReplyTracker::optOutsChanged);
    r.m->recipients()->setReplyTracker(nullptr);
    QCoro::waitFor(r.m->replies()->noteTask(OptOut {
        kBob, QStringLiteral("Bob Stone"), QStringLiteral("STOP"), r.f.clock.now(), r.f.clock.now(), std::nullopt }));
    QCOMPARE(r.m->runController()->preflight(),
        QStringLiteral("Bob Stone asked not to be texted. Uncheck them, then send again."));

    // Once the list knows, Bob can no longer be checked, and the run goes without him.
    r.m->recipients()->setReplyTracker(r.m->replies());
    const Recipient *bob = r.person("b");
    QVERIFY(bob && bob->optedOut && !bob->usable);
    QCOMPARE(*bob->issue, QStringLiteral("Asked not to be texted (replied \"STOP\" on 9 Mar)."));
    QVERIFY(!r.m->recipients()->isSelected("b"));
    r.m->recipients()->setSelected("b", true);
    QCOMPARE(r.m->recipients()->checkedItems().size(), 1);
    QCOMPARE(r.m->runController()->preflight(), std::nullopt);
}

void RepliesTest::allowAgainRestoresThePerson()
{
    ReadyModel r;
    const QDateTime sent = r.f.clock.now().addSecs(-3600);
    message(*r.history, kAnn, true, sent, QStringLiteral("Hi Ann"));
    logged(QStringLiteral("Spring party"), QStringLiteral("Ann Lee"), kAnn, sent.addSecs(10));
    message(*r.history, kAnn, false, sent.addSecs(60), QStringLiteral("Stop"));
    message(*r.history, kBob, false, sent.addSecs(60), QStringLiteral("hi"));
    QCoro::waitFor(r.m->replies()->refreshTask());
    QVERIFY(r.m->replies()->askedNotToBeTexted(kAnn));
    QVERIFY(r.person("a")->optedOut);

    // The "Replies" filter shows the people of the run who replied: Ann, not Bob (not in the run).
    RecipientListModel list;
    list.setController(r.m->recipients());
    r.m->recipients()->setRepliesOnly(true);
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.data(list.index(0), RecipientListModel::OptedOutRole).toBool(), true);
    r.m->recipients()->setRepliesOnly(false);

    r.m->recipients()->askToAllowAgain("a");
    QVERIFY(r.m->replies()->askingToAllow());
    QCOMPARE(r.m->replies()->allowTitle(), QStringLiteral("Allow Ann Lee again?"));
    QVERIFY(r.m->replies()->allowText().startsWith(QStringLiteral("Ann Lee replied \"Stop\" on 9 Mar 2025.")));
    r.m->replies()->confirmAllowAgain();
    QVERIFY(r.f.clock.advanceUntil([&] { return !r.person("a")->optedOut; }, 10s));
    QVERIFY(r.person("a")->usable);
    QVERIFY(!r.m->replies()->askedNotToBeTexted(kAnn));
    // Undoing is in the file too, and the same STOP does not opt Ann out again.
    const OptOutStore::Read file
        = OptOutStore::read(QDir(r.f.home.dataFolder()).filePath(QStringLiteral("optouts.json")), r.f.clock.now());
    QCOMPARE(file.records.size(), 1);
    QCOMPARE(file.records.first().allowedAgainAt, r.f.clock.now());
    message(*r.history, kBob, false, sent.addSecs(70), QStringLiteral("changed"));
    QCoro::waitFor(r.m->replies()->refreshTask());
    QVERIFY(!r.m->replies()->askedNotToBeTexted(kAnn));
}

void RepliesTest::allowAgainHoldsAtEveryStart()
{
    ReadyModel r;
    const QString store = QDir(r.f.home.dataFolder()).filePath(QStringLiteral("optouts.json"));
    const QDateTime sent = r.f.clock.now().addSecs(-3600);
    message(*r.history, kAnn, true, sent, QStringLiteral("Hi Ann"));
    logged(QStringLiteral("Spring party"), QStringLiteral("Ann Lee"), kAnn, sent.addSecs(10));
    // The history keeps a reply's time with a fraction of a second.
    const QDateTime stop = sent.addMSecs(60734);
    message(*r.history, kAnn, false, stop, QStringLiteral("Stop"));
    QCoro::waitFor(r.m->replies()->refreshTask());
    QVERIFY(r.m->replies()->askedNotToBeTexted(kAnn));
    QCOMPARE(OptOutStore::read(store, r.f.clock.now()).records.first().replyTime, stop);
    r.m->replies()->askToAllowAgain(kAnn);
    r.m->replies()->confirmAllowAgain();
    QVERIFY(r.f.clock.advanceUntil([&] { return !r.m->replies()->askedNotToBeTexted(kAnn); }, 10s));

    // Start after start, the same old "Stop" is the reply the user allowed, never a new one.
    for (int start = 0; start < 3; ++start) {
        ReplyTracker again(*r.m->plan(), r.f.clock, store);
        QCoro::waitFor(again.loadTask());
        QCoro::waitFor(again.refreshTask());
        QVERIFY2(!again.askedNotToBeTexted(kAnn), qPrintable(QStringLiteral("opted out again at start %1").arg(start)));
    }
    const OptOutStore::Read file = OptOutStore::read(store, r.f.clock.now());
    QCOMPARE(file.records.size(), 1);
    QVERIFY(!file.records.first().active());
}

void RepliesTest::copiesOfOneReplyReadAsOne_data()
{
    QTest::addColumn<QStringList>("replyTimes"); // Ann's records, in file order
    QTest::addColumn<QList<bool>>("allowed"); // each record allowed again or not
    QTest::addColumn<int>("records"); // as read
    QTest::addColumn<bool>("active"); // Ann opted out, as read
    // What starts of a version that kept whole seconds left: the allowed reply noted again, active.
    QTest::newRow("copies in whole seconds")
        << QStringList { "2025-03-12T18:02:11Z", "2025-03-12T18:02:11Z", "2025-03-12T18:02:11Z" }
        << QList<bool> { true, false, false } << 1 << false;
    QTest::newRow("whole seconds, then the fraction")
        << QStringList { "2025-03-12T18:02:11Z", "2025-03-12T18:02:11.734Z" } << QList<bool> { true, false } << 1
        << false;
    QTest::newRow("never allowed") << QStringList { "2025-03-12T18:02:11Z", "2025-03-12T18:02:11Z" }
                                   << QList<bool> { false, false } << 1 << true;
    QTest::newRow("two replies") << QStringList { "2025-03-12T18:02:11Z", "2025-03-12T18:02:12.001Z" }
                                 << QList<bool> { true, false } << 2 << true;
}

void RepliesTest::copiesOfOneReplyReadAsOne()
{
    QFETCH(QStringList, replyTimes);
    QFETCH(QList<bool>, allowed);
    QFETCH(int, records);
    QFETCH(bool, active);
    QJsonArray list;
    for (qsizetype i = 0; i < replyTimes.size(); ++i) {
        QJsonObject o { { "phone", kAnn }, { "name", "Ann Lee" }, { "reply", "Stop" }, { "replyTime", replyTimes[i] },
            { "notedAt", QStringLiteral("2025-03-%1T09:00:00Z").arg(13 + i) } };
        if (allowed[i])
            o.insert("allowedAgainAt", QStringLiteral("2025-03-%1T10:00:00Z").arg(13 + i));
        list.append(o);
    }
    // Someone else's record at the same moment is another reply.
    list.append(QJsonObject { { "phone", kBob }, { "name", "Bob Stone" }, { "reply", "STOP" },
        { "replyTime", replyTimes.first() }, { "notedAt", "2025-03-13T09:00:00Z" } });
    const auto read
        = OptOutStore::fromJson(QJsonDocument(QJsonObject { { "format", 1 }, { "optOuts", list } }).toJson());
    QVERIFY(read);
    QCOMPARE(read->size(), records + 1);
    const OptOutStore store(*read);
    QCOMPARE(store.active(kAnn).has_value(), active);
    QVERIFY(store.active(kBob));
    // The first notice stands; the history's own time of the reply is the one it already holds.
    QCOMPARE(read->first().notedAt, QDateTime(QDate(2025, 3, 13), QTime(9, 0), QTimeZone::utc()));
    QVERIFY(store.known(kAnn, QDateTime(QDate(2025, 3, 12), QTime(18, 2, 11, 734), QTimeZone::utc())));
    // And it reads back as it is written, to the millisecond.
    QCOMPARE(OptOutStore::fromJson(OptOutStore::toJson(*read)), read);
}

void RepliesTest::reportTellsRepliesAndOptOuts()
{
    TestHome home;
    HistoryWriter w(home.historyFile());
    ManualClock clock(QDateTime(QDate(2025, 3, 12), QTime(20, 0), QTimeZone::utc()));
    auto store = std::make_unique<MemoryContactStore>();
    store->add("a", "Ann", "Lee", "555 123 0001");
    store->add("b", "Bob", "Stone", "555 123 0002");
    store->add("c", "Cy", "Young", "555 123 0003");
    store->addGroup("g", "Friends", { "a", "b", "c" });
    ContactsService contacts(std::move(store));
    const QString run = RunName::proposed(QStringLiteral("Friends"), clock.now());
    const QDateTime sent = clock.now().addSecs(-3600);
    for (const QString &phone : { kAnn, kBob }) {
        message(w, phone, true, sent, QStringLiteral("Hi"));
        logged(run, phone == kAnn ? QStringLiteral("Ann Lee") : QStringLiteral("Bob Stone"), phone, sent.addSecs(5));
    }
    message(w, kAnn, false, sent.addSecs(60), QStringLiteral("Lovely!\nSee you"));
    message(w, kBob, false, sent.addSecs(60), QStringLiteral("STOP"));

    const QJsonObject r = Report(contacts, nullptr, clock).gather(QStringLiteral("Friends"));
    QCOMPARE(r.value("optOutsFile").toObject().value("state").toString(), QStringLiteral("missing"));
    QHash<QString, QJsonObject> people;
    for (const QJsonValue &v : r.value("list").toObject().value("people").toArray())
        people.insert(v.toObject().value("id").toString(), v.toObject());
    QCOMPARE(people["a"].value("replied").toObject().value("firstLine").toString(), QStringLiteral("Lovely!"));
    QVERIFY(people["a"].value("optedOut").isNull());
    const QJsonObject bob = people["b"].value("optedOut").toObject();
    QCOMPARE(bob.value("reply").toString(), QStringLiteral("STOP"));
    QCOMPARE(bob.value("noted").toBool(), false);
    QVERIFY(!people["b"].value("usable").toBool());
    QVERIFY(people["c"].value("replied").isNull());
    const QString text = Report::text(r);
    QVERIFY2(text.contains(QStringLiteral("Replied 12 Mar 20:01: \u201CLovely!\u201D")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Opted out: replied \u201CSTOP\u201D")), qPrintable(text));
    // The report writes nothing: the opt-out is the window's to note.
    QVERIFY(!QFile::exists(OptOutStore::defaultPath()));
}

QTEST_GUILESS_MAIN(RepliesTest)
#include "test_replies.moc"
