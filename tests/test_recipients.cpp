#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ModelFixture.h>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <RunLog.h>

namespace {

const QString kSender = QStringLiteral("+15551234567");
const QString kOtherLine = QStringLiteral("+15559876543");
const QString kNewThread = QStringLiteral("New thread. Your iPhone uses their preferred line, or your default line.");

// name|firstName|phone|label|company|issue|usable|alreadySent
QString summary(const Recipient &r)
{
    return QStringList { r.name, r.firstName, r.phone, r.phoneLabel, r.company, r.issue.value_or(QStringLiteral("-")),
        r.usable ? QStringLiteral("usable") : QStringLiteral("unusable"),
        r.alreadySent ? QStringLiteral("sent") : QString() }
        .join(QLatin1Char('|'));
}

QStringList ids(const QList<Recipient> &rs)
{
    QStringList out;
    for (const Recipient &r : rs)
        out.append(r.id);
    return out;
}

const Recipient &byID(const AppModel &m, const QString &id)
{
    for (const Recipient &r : m.recipients()) {
        if (r.id == id)
            return r;
    }
    qFatal("no recipient %s", qPrintable(id));
}

QStringList sorted(const QSet<QString> &s)
{
    QStringList out(s.begin(), s.end());
    out.sort();
    return out;
}

void choose(AppModel &m, const QString &list, const QString &sender = QString())
{
    AppConfig c = m.config();
    c.selectedGroupID = list;
    c.senderNumber = sender;
    m.setConfig(c);
}

void writeConversation(const QString &historyFile, const QString &handle, const QString &line, qint64 date = 1000)
{
    HistoryWriter w(historyFile);
    HistoryWriter::Message msg;
    msg.handle = handle;
    msg.line = line;
    msg.text = QStringLiteral("hi");
    msg.date = date;
    msg.sent = true;
    w.insertMessage(msg);
}

} // namespace

class RecipientsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void analysis_data();
    void analysis();
    void duplicatesGoByContactsOrder();
    void sortIsLocaleAwareAndStable();
    void conversationLine_data();
    void conversationLine();
    void alreadySentAreNeverChecked();
    void storedPicksOutliveDeletedPeople();
    void failedFetchKeepsThePeople();
    void noListNoLoad();
};

void RecipientsTest::analysis_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("org");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expected");

    QTest::newRow("given, family and nickname") << "Ann"
                                                << "Lee"
                                                << "Annie"
                                                << ""
                                                << "(555) 123-0001"
                                                << "Ann Lee|Ann|+15551230001|mobile||-|usable|";
    QTest::newRow("nickname and family") << ""
                                         << "Lee"
                                         << "Annie"
                                         << ""
                                         << "555 123 0001"
                                         << "Lee|Annie|+15551230001|mobile||-|usable|";
    QTest::newRow("nickname only") << ""
                                   << ""
                                   << "Annie"
                                   << ""
                                   << "555 123 0001"
                                   << "Annie|Annie|+15551230001|mobile||-|usable|";
    QTest::newRow("organisation only")
        << ""
        << ""
        << ""
        << "  Acme Corp\n"
        << "555 123 0001"
        << "(no name)||+15551230001|mobile|Acme Corp|No first name on the contact.|unusable|";
    QTest::newRow("no phone and no first name") << ""
                                                << ""
                                                << ""
                                                << "Acme"
                                                << ""
                                                << "(no name)||||Acme|No usable phone number.|unusable|";
    QTest::newRow("number that does not normalise") << "Ann"
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << "555-1234"
                                                    << "Ann|Ann||||No usable phone number.|unusable|";
}

void RecipientsTest::analysis()
{
    QFETCH(QString, given);
    QFETCH(QString, family);
    QFETCH(QString, nickname);
    QFETCH(QString, org);
    QFETCH(QString, phone);
    ModelFixture f;
    StoreContact &c = f.store->add("p", given, family, phone);
    c.nickname = nickname;
    c.organizationName = org;
    AppModel &m = f.makeModel();
    choose(m, kAllContactsID, kSender);
    m.loadRecipients();
    QCOMPARE(m.recipients().size(), phone.isEmpty() ? 0 : 1); // all contacts are those with a number
    if (phone.isEmpty()) {
        f.store->addGroup("g", "G", { "p" });
        choose(m, "g", kSender);
        m.loadRecipients();
    }
    QTEST(summary(m.recipients().first()), "expected");
    QVERIFY(!m.loading());
}

void RecipientsTest::duplicatesGoByContactsOrder()
{
    ModelFixture f;
    f.store->add("z", "Zed", "Young", "555 123 0001");
    f.store->add("a", "Amy", "Adams", "+1 555 123 0001");
    f.store->add("n", "", "", "555 123 0002", ContactStore::labelHome); // unusable: no first name
    f.store->add("b", "Bob", "Stone", "(555) 123-0002");
    f.store->add("c", "Cy", "Long", "555 123 0002");
    AppModel &m = f.makeModel();
    choose(m, kAllContactsID, kSender);
    m.loadRecipients();
    QCOMPARE(ids(m.recipients()), (QStringList { "n", "a", "b", "c", "z" }));
    QCOMPARE(summary(m.recipients()[1]),
        QStringLiteral("Amy Adams|Amy|+15551230001|mobile||Same number as another contact in this list.|unusable|"));
    QCOMPARE(summary(m.recipients()[2]), QStringLiteral("Bob Stone|Bob|+15551230002|mobile||-|usable|"));
    QCOMPARE(m.recipients()[3].issue, QStringLiteral("Same number as another contact in this list."));
    QVERIFY(m.recipients()[4].usable);
}

void RecipientsTest::sortIsLocaleAwareAndStable()
{
    ModelFixture f;
    f.store->add("1", "zoe", "", "555 123 0001");
    f.store->add("2", "Émile", "", "555 123 0002");
    f.store->add("3", "ann", "lee", "555 123 0003");
    f.store->add("4", "Eve", "", "555 123 0004");
    f.store->add("5", "Ann", "Lee", "555 123 0005");
    f.store->add("6", "Bob", "", "555 123 0006");
    AppModel &m = f.makeModel();
    choose(m, kAllContactsID, kSender);
    m.loadRecipients();
    QCOMPARE(ids(m.recipients()), (QStringList { "3", "5", "6", "2", "4", "1" }));
}

void RecipientsTest::conversationLine_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("handle"); // whom the history's conversation is with; empty for none
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("history");
    QTest::addColumn<QString>("issue");
    QTest::addColumn<QString>("threadLine");

    const QString ann = QStringLiteral("+15550001111");
    QTest::newRow("on the sending number") << kSender << ann << kSender << true << "-" << kSender;
    QTest::newRow("on another of the user's numbers")
        << kSender << ann << kOtherLine << true
        << "Your thread with them is on (555) 987-6543. Text them once by hand from (555) 123-4567 first."
        << kOtherLine;
    QTest::newRow("foreign numbers shown as they are")
        << "+442079460958" << ann << "+4915112345678" << true
        << "Your thread with them is on +4915112345678. Text them once by hand from +442079460958 first."
        << "+4915112345678";
    QTest::newRow("on an e-mail account") << kSender << ann << "me@icloud.com" << true << "-"
                                          << "me@icloud.com";
    QTest::newRow("another number written as synced rows write it")
        << kSender << ann << "tel:+15559876543" << true
        << "Your thread with them is on (555) 987-6543. Text them once by hand from (555) 123-4567 first."
        << kOtherLine;
    QTest::newRow("the sending number as an account") << kSender << ann << "P:+15551234567" << true << "-" << kSender;
    QTest::newRow("an e-mail account as an account") << kSender << ann << "E:me@icloud.com" << true << "-"
                                                     << "me@icloud.com";
    QTest::newRow("found by the contact's e-mail address")
        << kSender << "ann@example.com" << kOtherLine << true
        << "Your thread with them is on (555) 987-6543. Text them once by hand from (555) 123-4567 first."
        << kOtherLine;
    QTest::newRow("no conversation") << kSender << ""
                                     << "" << true << kNewThread << "";
    QTest::newRow("no sending number, other line") << "" << ann << kOtherLine << true << "-" << kOtherLine;
    QTest::newRow("no sending number, no conversation") << ""
                                                        << ""
                                                        << "" << true << kNewThread << "";
    QTest::newRow("history unreadable") << kSender << ""
                                        << "" << false << "-"
                                        << "";
}

void RecipientsTest::conversationLine()
{
    QFETCH(QString, sender);
    QFETCH(QString, handle);
    QFETCH(QString, line);
    QFETCH(bool, history);
    QFETCH(QString, threadLine);
    ModelFixture f;
    if (history)
        writeConversation(f.home.historyFile(), QStringLiteral("+15550009999"), kSender); // somebody else
    if (!handle.isEmpty())
        writeConversation(f.home.historyFile(), handle, line, 2000);
    f.store->add("a", "Ann", "Lee", "(555) 000-1111").emailAddresses = QStringList { "Ann@Example.com" };
    f.store->add("x", "", "", "555 000 2222"); // unusable people are never looked up
    AppModel &m = f.makeModel();
    choose(m, kAllContactsID, sender);
    m.loadRecipients();
    const Recipient &r = byID(m, "a");
    QTEST(r.issue.value_or(QStringLiteral("-")), "issue");
    QCOMPARE(r.thread ? r.thread->line : QString(), threadLine);
    QVERIFY(r.usable);
    QVERIFY(!byID(m, "x").thread);
    QCOMPARE(byID(m, "x").issue, QStringLiteral("No first name on the contact."));
}

void RecipientsTest::alreadySentAreNeverChecked()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    f.store->add("b", "Bob", "Stone", "555 123 0002");
    f.store->add("c", "Cy", "", "555 123 0003");
    LogEntry e;
    e.batch = QStringLiteral("Party");
    e.phone = QStringLiteral("+15551230001");
    e.status = QStringLiteral("sent_unverified");
    appendLog(e);
    e.phone = QStringLiteral("+15551230003");
    e.status = QStringLiteral("failed");
    appendLog(e);
    AppModel &m = f.makeModel();
    choose(m, kAllContactsID, kSender);
    AppConfig c = m.config();
    c.picks.insert(kAllContactsID, { "a", "b", "c" });
    m.setConfig(c);
    m.setBatchName(QStringLiteral("Party"));
    m.loadRecipients();
    QCOMPARE(m.loadedBatch(), QStringLiteral("Party"));
    QVERIFY(m.recipients()[0].alreadySent);
    QVERIFY(!m.recipients()[1].alreadySent);
    QVERIFY(!m.recipients()[2].alreadySent); // a failed send is no send
    QCOMPARE(sorted(m.selection()), (QStringList { "b", "c" }));
    QCOMPARE(m.runner()->batch(), QStringLiteral("Party"));

    // Under another run name nobody is sent and the stored picks come back whole.
    m.setBatchName(QStringLiteral("Next party"));
    m.loadRecipients();
    QVERIFY(!m.recipients()[0].alreadySent);
    QCOMPARE(sorted(m.selection()), (QStringList { "a", "b", "c" }));
    QCOMPARE(m.runner()->batch(), QStringLiteral("Next party"));
}

void RecipientsTest::storedPicksOutliveDeletedPeople()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    f.store->add("b", "Bob", "Stone", "555 123 0002");
    f.store->add("u", "", "", "555 123 0003");
    f.store->addGroup("g", "Friends", { "a", "b", "u" });
    AppModel &m = f.makeModel();
    choose(m, "g", kSender);
    AppConfig c = m.config();
    c.picks.insert("g", { "a", "gone", "u" });
    m.setConfig(c);
    m.loadRecipients();
    QCOMPARE(sorted(m.selection()), (QStringList { "a" }));

    QFile file(f.home.configFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("\"gone\""));
    const QList<Recipient> before = m.recipients();
    QSignalSpy configWrites(&m, &AppModel::configChanged);
    m.loadRecipients();
    QCOMPARE(m.recipients(), before);
    QCOMPARE(sorted(m.selection()), (QStringList { "a" }));
    QCOMPARE(configWrites.count(), 0);
    QCOMPARE(AppConfig::load(f.home.configFile()).picks.value("g"), (QStringList { "a", "gone", "u" }));

    // A list never checked before starts with nobody checked.
    f.store->addGroup("h", "Work", { "a" });
    choose(m, "h", kSender);
    m.loadRecipients();
    QVERIFY(m.selection().isEmpty());
    QVERIFY(!m.config().picks.contains("h"));
}

void RecipientsTest::failedFetchKeepsThePeople()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    f.store->addGroup("g", "Friends", { "a" });
    AppModel &m = f.makeModel();
    choose(m, "g", kSender);
    m.setSelected("a", true);
    m.loadRecipients();
    QCOMPARE(m.recipients().size(), 1);
    f.store->failGroupMembers.insert("g");
    QSignalSpy loading(&m, &AppModel::loadingChanged);
    m.loadRecipients();
    QCOMPARE(m.alert(), QStringLiteral("Couldn't read that list: The group could not be read."));
    QCOMPARE(m.recipients().size(), 1);
    QCOMPARE(sorted(m.selection()), (QStringList { "a" }));
    QCOMPARE(loading.count(), 2);
    QVERIFY(!m.loading());
}

void RecipientsTest::noListNoLoad()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    AppModel &m = f.makeModel();
    QSignalSpy loading(&m, &AppModel::loadingChanged);
    m.loadRecipients();
    QCOMPARE(loading.count(), 0);
    QVERIFY(m.recipients().isEmpty());
    QCOMPARE(m.allContactsCount(), 0);
}

QTEST_GUILESS_MAIN(RecipientsTest)
#include "test_recipients.moc"
