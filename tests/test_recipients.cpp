/*
 * Checks how the recipients controller turns the contacts of a chosen list into the people shown:
 * names, normalised numbers, notices, conversation lines, marks for those already sent, checks and
 * message texts. A typical test fills the fixture's store, history or run log, chooses a list
 * through the config, waits for a load task and compares the resulting Recipient values. Other
 * tests take on timing: loads that overtake each other, texts rendered on a worker, rows that
 * arrive in slices, and a second read after a change. The default locale is shared by the whole
 * process, so the test that changes it puts it back.
 */
#include <ConversationLookup.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ManualClock.h>
#include <ModelFixture.h>
#include <PhoneRegion.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <RecipientAnalysis.h>
#include <RecipientListModel.h>
#include <RunLog.h>
#include <Templates.h>
#include <algorithm>
#include <qcoro/qcorotask.h>

namespace {

const QString kSender = QStringLiteral("+15551234567");
// Another of the user's own numbers. A thread on it is what brings the notice to text the person
// by hand from the sending number first.
const QString kOtherLine = QStringLiteral("+15559876543");
// The notice for somebody without a conversation. It arrives in Recipient::issue although the
// person stays usable, so a set issue does not by itself mean that somebody can't be texted.
const QString kNewThread = QStringLiteral("New thread. Your iPhone uses their preferred line, or your default line.");

// name|firstName|phone|label|company|issue|usable|alreadySent
QString summary(const Recipient &r)
{
    // A missing issue becomes "-", which keeps it apart from an empty one, and somebody not yet
    // sent leaves the last field empty, so the string then ends in a bar. The id, the text and the
    // thread are not part of it; a test that depends on them has to compare them separately.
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

// The reference points into the controller's own list and is good until the people are next
// replaced, so look the person up again after a load. An unknown id ends the whole test program,
// because there is no recipient to return.
const Recipient &byID(const AppModel &m, const QString &id)
{
    for (const Recipient &r : m.recipients()->recipients()) {
        if (r.id == id)
            return r;
    }
    qFatal("no recipient %s", qPrintable(id));
}

// A QSet has no fixed order, so it is sorted before being compared with a list.
QStringList sorted(const QSet<QString> &s)
{
    QStringList out(s.begin(), s.end());
    out.sort();
    return out;
}

// Sets the list and the sending number together but does not wait for a read. Leaving out the
// sender empties the sending number; it does not keep the one set before.
void choose(AppModel &m, const QString &list, const QString &sender = QString())
{
    AppConfig c = m.config();
    c.selectedListId = list;
    c.senderNumber = sender;
    m.setConfig(c);
}

// One sent message is enough to make a conversation. The handle is the other person, a number or
// an e-mail address, and the line is the user's own side of it, the part that is compared with the
// sending number.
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
    // Names are sorted by this locale, and while no phone region is stored the region follows it
    // too. That is why the tests can write 555 123 0001 on a card and expect +15551230001.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void analysis_data();
    void analysis();
    void longListsRenderOnTheWorker_data();
    void longListsRenderOnTheWorker();
    void longListsShowInSlices_data();
    void longListsShowInSlices();
    void duplicatesGoByContactsOrder();
    void sortIsLocaleAwareAndStable();
    void conversationLine_data();
    void conversationLine();
    void numbersOfTheRegion_data();
    void numbersOfTheRegion();
    void choosingTheRegionReadsTheListAgain();
    void aFailedReadOfTheListsKeepsTheChosenList();
    void alreadySentAreNeverChecked();
    void storedPicksOutliveDeletedPeople();
    void failedFetchKeepsThePeople();
    void noListNoLoad();
    void supersededLoadIsNeverApplied();
    void aListStillLoadingCannotBeSent();
    void aReadAgainFollowsEveryChange_data();
    void aReadAgainFollowsEveryChange();
};

void RecipientsTest::analysis_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("org");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expected");

    // With a given name present the nickname is used for neither the shown name nor the first
    // name.
    QTest::newRow("given, family and nickname") << "Ann"
                                                << "Lee"
                                                << "Annie"
                                                << ""
                                                << "(555) 123-0001"
                                                << "Ann Lee|Ann|+15551230001|mobile||-|usable|";
    // The nickname stands in for the missing given name as the first name, but the shown name
    // stays the family name alone, hence "Lee|Annie".
    QTest::newRow("nickname and family") << ""
                                         << "Lee"
                                         << "Annie"
                                         << ""
                                         << "555 123 0001"
                                         << "Lee|Annie|+15551230001|mobile||-|usable|";
    // With neither given nor family name, the nickname serves as both the shown name and the first
    // name.
    QTest::newRow("nickname only") << ""
                                   << ""
                                   << "Annie"
                                   << ""
                                   << "555 123 0001"
                                   << "Annie|Annie|+15551230001|mobile||-|usable|";
    // The number is fine here, yet the person is unusable: an organisation does not stand in for a
    // first name. The spaces and the line break around it are trimmed off.
    QTest::newRow("organisation only")
        << ""
        << ""
        << ""
        << "  Acme Corp\n"
        << "555 123 0001"
        << "(no name)||+15551230001|mobile|Acme Corp|No first name on the contact.|unusable|";
    // Both the number and the first name are missing, and the number is the one reported.
    QTest::newRow("no phone and no first name") << ""
                                                << ""
                                                << ""
                                                << "Acme"
                                                << ""
                                                << "(no name)||||Acme|No usable phone number.|unusable|";
    // Seven digits without an area code can't be normalised. The phone and its label then come out
    // empty, and the number as typed is not shown.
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
    // The reference into the store is used up before another card is added, since a growing list
    // may move its elements.
    StoreContact &c = f.store->add("p", given, family, phone);
    c.nickname = nickname;
    c.organizationName = org;
    AppModel &m = f.makeModel();
    choose(m, kAllContactsID, kSender);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.recipients()->recipients().size(), phone.isEmpty() ? 0 : 1); // all contacts are those with a number
    // A group keeps members without a number, so the same card is read again through one. That is
    // how the notice about the missing number can be seen at all.
    if (phone.isEmpty()) {
        f.store->addGroup("g", "G", { "p" });
        choose(m, "g", kSender);
        QCoro::waitFor(m.recipients()->loadRecipientsTask());
    }
    QTEST(summary(m.recipients()->recipients().first()), "expected");
    QVERIFY(!m.recipients()->loading());
}

// When several cards share a number, the one that stays usable is the first in the order of the
// cards, not the first in the order shown. Zed's card comes before Amy's, so Amy is the duplicate
// of +15551230001 although she is listed ahead of him.
void RecipientsTest::duplicatesGoByContactsOrder()
{
    ModelFixture f;
    f.store->add("z", "Zed", "Young", "555 123 0001");
    f.store->add("a", "Amy", "Adams", "+1 555 123 0001");
    // An unusable card does not claim its number. Bob, the next card with +15551230002, therefore
    // stays usable, and Cy after him is the duplicate.
    f.store->add("n", "", "", "555 123 0002", ContactStore::labelHome); // unusable: no first name
    f.store->add("b", "Bob", "Stone", "(555) 123-0002");
    f.store->add("c", "Cy", "Long", "555 123 0002");
    AppModel &m = f.makeModel();
    choose(m, kAllContactsID, kSender);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    // The indexes used below follow this order. The nameless card comes first, and the others go
    // by their whole name from the first name on: Bob Stone before Cy Long.
    QCOMPARE(ids(m.recipients()->recipients()), (QStringList { "n", "a", "b", "c", "z" }));
    QCOMPARE(summary(m.recipients()->recipients()[1]),
        QStringLiteral("Amy Adams|Amy|+15551230001|mobile||Same number as another contact in this list.|unusable|"));
    QCOMPARE(summary(m.recipients()->recipients()[2]), QStringLiteral("Bob Stone|Bob|+15551230002|mobile||-|usable|"));
    QCOMPARE(m.recipients()->recipients()[3].issue, QStringLiteral("Same number as another contact in this list."));
    QVERIFY(m.recipients()->recipients()[4].usable);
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
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    // "ann lee" and "Ann Lee" count as equal, so 3 stays ahead of 5 as it was added. Émile sorts
    // among the E names, before Eve, where a comparison by character code would put it after
    // "zoe".
    QCOMPARE(ids(m.recipients()->recipients()), (QStringList { "3", "5", "6", "2", "4", "1" }));
}

void RecipientsTest::conversationLine_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("handle"); // whom the history's conversation is with; empty for none
    // The user's side of the conversation as the history writes it, which may carry a prefix such
    // as tel:, P: or E:.
    QTest::addColumn<QString>("line");
    // False in the one row that has no handle either, so that no history is written at all.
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
    // The thread is not on the sending number, yet there is no notice: the request to text by hand
    // is made for threads on another number, not for those on an e-mail account.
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
    // Without a sending number there is nothing to compare the line with. The thread is still
    // reported, but without a notice.
    QTest::newRow("no sending number, other line") << "" << ann << kOtherLine << true << "-" << kOtherLine;
    QTest::newRow("no sending number, no conversation") << ""
                                                        << ""
                                                        << "" << true << kNewThread << "";
    // A history that can't be read must not pass for one without a conversation: the notice about
    // a new thread would claim something nobody could check.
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
    // A conversation with a stranger gives the rows without a handle a readable history, so they
    // show a person who is missing from it and not a history that is missing.
    if (history)
        writeConversation(f.home.historyFile(), QStringLiteral("+15550009999"), kSender); // somebody else
    if (!handle.isEmpty())
        writeConversation(f.home.historyFile(), handle, line, 2000);
    // Chosen, so that a sending number of another country does not move the region with it.
    AppConfig saved;
    saved.phoneRegion = QStringLiteral("US");
    // The folder has to exist before the file can be saved in it, and both come before
    // makeModel(), which takes the region from the stored config.
    QVERIFY(QDir().mkpath(f.home.dataFolder()));
    QVERIFY(saved.save(f.home.configFile()));
    f.store->add("a", "Ann", "Lee", "(555) 000-1111").emailAddresses = QStringList { "Ann@Example.com" };
    f.store->add("x", "", "", "555 000 2222"); // unusable people are never looked up
    AppModel &m = f.makeModel();
    choose(m, kAllContactsID, sender);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    // A copy on purpose: the loop below loads over the controller's list and compares the outcome
    // with this one.
    const QList<Recipient> read = m.recipients()->recipients();
    // Used up before the loop below, whose loads replace the people it refers to.
    const Recipient &r = byID(m, "a");
    QTEST(r.issue.value_or(QStringLiteral("-")), "issue");
    QCOMPARE(r.thread ? r.thread->line : QString(), threadLine);
    QVERIFY(r.usable);
    QVERIFY(!byID(m, "x").thread);
    QCOMPARE(byID(m, "x").issue, QStringLiteral("No first name on the contact."));

    // Read against another number (none, or the thread's own line), then given this one as the history
    // check gives it: the same people as a read against it, without a read.
    for (const QString &before : { QString(), line, QStringLiteral("+15550004444") }) {
        choose(m, kAllContactsID, before);
        QCoro::waitFor(m.recipients()->loadRecipientsTask());
        // Made after the read has finished, so it counts what the change of number alone sets off.
        QSignalSpy loading(m.recipients(), &RecipientsController::loadingChanged);
        AppConfig c = m.config();
        c.senderNumber = sender;
        m.setConfig(c);
        QCOMPARE(m.recipients()->recipients(), read);
        QVERIFY(loading.isEmpty());
    }
}

// The region decides both how a number without a country code is read and how a line is written in
// a notice. In "GB" 07911 123456 is read as +447911123456, and a thread on +447911123457 is shown
// as 07911 123457. In "IN" the same British line is shown as +44 7911 123457.
void RecipientsTest::numbersOfTheRegion_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("written"); // the contact's number as typed into Contacts
    QTest::addColumn<QString>("line"); // the line of the conversation with the contact's E.164 number
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("issue");

    QTest::newRow("British mobile, thread on another line")
        << "GB"
        << "07911 123456"
        << "+447911123457"
        << "+447911123458"
        << "+447911123456"
        << "Your thread with them is on 07911 123457. Text them once by hand from 07911 123458 first.";
    QTest::newRow("British mobile, thread on the sending number") << "GB"
                                                                  << "07911 123456"
                                                                  << "+447911123458"
                                                                  << "+447911123458"
                                                                  << "+447911123456"
                                                                  << "-";
    // The history writes the sending number with spaces. The thread keeps it as written, but the
    // comparison is made on the number itself, so no notice appears.
    QTest::newRow("the same number is not another line") << "GB"
                                                         << "07911 123456"
                                                         << "+44 7911 123458"
                                                         << "+447911123458"
                                                         << "+447911123456"
                                                         << "-";
    // The leading 0 gives way to the country code: 0151 23456789 becomes +4915123456789, which is
    // the handle under which the conversation is found.
    QTest::newRow("German mobile found in the history") << "DE"
                                                        << "0151 23456789"
                                                        << "+4915100000001"
                                                        << "+4915100000001"
                                                        << "+4915123456789"
                                                        << "-";
    QTest::newRow("other countries' lines shown internationally")
        << "IN"
        << "98765 43210"
        << "+447911123457"
        << "+447911123458"
        << "+919876543210"
        << "Your thread with them is on +44 7911 123457. Text them once by hand from +44 7911 123458 first.";
    // The number is complete, but not as a number of this region. The phone stays empty, and the
    // empty line means that no conversation with the contact is written.
    QTest::newRow("a British number read in the United States") << "US"
                                                                << "07911 123456"
                                                                << ""
                                                                << "+15551234567"
                                                                << ""
                                                                << "No usable phone number.";
    // One digit short of the complete number in the first row. The notice quotes it as typed and
    // names the country, where the row above has the general wording.
    QTest::newRow("a British number with a digit missing")
        << "GB"
        << "07911 12345"
        << ""
        << "+447911123458"
        << ""
        << "07911 12345 doesn't look like a complete number for the United Kingdom.";
}

void RecipientsTest::numbersOfTheRegion()
{
    QFETCH(QString, region);
    QFETCH(QString, written);
    QFETCH(QString, line);
    QFETCH(QString, sender);
    QFETCH(QString, phone);
    ModelFixture f;
    writeConversation(f.home.historyFile(), QStringLiteral("+15550009999"), kSender); // somebody else
    // The expected phone doubles as the handle of the conversation, so the thread is found just
    // when the card's number has been normalised to this very form.
    if (!line.isEmpty())
        writeConversation(f.home.historyFile(), phone, line, 2000);
    AppConfig saved;
    saved.phoneRegion = region;
    QVERIFY(QDir().mkpath(f.home.dataFolder()));
    QVERIFY(saved.save(f.home.configFile()));
    f.store->add("a", "Ann", "Lee", written);
    AppModel &m = f.makeModel();
    // The region is already in force once the model is made, before any list is chosen.
    QCOMPARE(phoneRegion(), region);
    choose(m, kAllContactsID, sender);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    const Recipient &r = byID(m, "a");
    QCOMPARE(r.phone, phone);
    QTEST(r.issue.value_or(QStringLiteral("-")), "issue");
    QCOMPARE(r.thread ? r.thread->line : QString(), line);
}

void RecipientsTest::choosingTheRegionReadsTheListAgain()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "07911 123456");
    AppModel &m = f.makeModel();
    // No sending number is given, since one of another country could move the region. With nothing
    // stored either, the locale decides, and the British number can't be used.
    choose(m, kAllContactsID);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(phoneRegion(), QStringLiteral("US"));
    QVERIFY(!byID(m, "a").usable);

    m.recipients()->choosePhoneRegion(QStringLiteral("GB"));
    // Choosing a region starts the read by itself; draining the events lets it finish without a
    // load being asked for here.
    ManualClock::drain();
    QCOMPARE(phoneRegion(), QStringLiteral("GB"));
    QCOMPARE(byID(m, "a").phone, QStringLiteral("+447911123456"));
    QVERIFY(byID(m, "a").usable);
    // The choice has to reach the file as well, or it would be lost with the model.
    QCOMPARE(AppConfig::load(f.home.configFile()).phoneRegion, std::optional<QString>(QStringLiteral("GB")));

    // Back to following the locale, which here has the United States.
    m.recipients()->choosePhoneRegion(QString());
    ManualClock::drain();
    // An empty choice is stored as no region at all, not as an empty one; that is what lets the
    // locale decide again.
    QVERIFY(!m.config().phoneRegion);
    QCOMPARE(phoneRegion(), QStringLiteral("US"));
    QVERIFY(!byID(m, "a").usable);
}

void RecipientsTest::aFailedReadOfTheListsKeepsTheChosenList()
{
    ModelFixture f;
    AppConfig saved;
    saved.selectedListId = QStringLiteral("g");
    QVERIFY(QDir().mkpath(f.home.dataFolder()));
    QVERIFY(saved.save(f.home.configFile()));
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    // Bob is in the address book but not in the group. One person after the read therefore shows
    // that "g" was read, where All Contacts would have given two.
    f.store->add("b", "Bob", "Stone", "555 123 0002");
    f.store->addGroup("g", "Friends", { "a" });
    // Listing the groups fails while the members of a group can still be read, so the people
    // appear although the lists do not.
    f.store->failGroups = true;
    AppModel &m = f.makeModel();
    QCoro::waitFor(m.bootstrapTask());
    // Neither replaced by All Contacts nor saved over; the strip says why, no alert interrupts.
    QCOMPARE(m.config().selectedListId, std::optional<QString>(QStringLiteral("g")));
    QCOMPARE(AppConfig::load(f.home.configFile()).selectedListId, std::optional<QString>(QStringLiteral("g")));
    QCOMPARE(m.recipients()->listsProblem(),
        QStringLiteral("Couldn't read your Contacts groups: The groups could not be listed. Your list stays chosen "
                       "until they can be read."));
    QVERIFY(!m.alert());
    QCOMPARE(m.recipients()->recipients().size(), 1);

    // The next read that can read the lists ends it, with the list as it is called.
    f.store->failGroups = false;
    // Reading the people also tries the lists again while there is a problem with them; no
    // separate load of the lists is needed to clear it.
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QVERIFY(m.recipients()->listsProblem().isEmpty());
    QCOMPARE(m.recipients()->selectedList()->name, QStringLiteral("Friends"));
    QCOMPARE(m.config().selectedListId, std::optional<QString>(QStringLiteral("g")));
}

void RecipientsTest::alreadySentAreNeverChecked()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    f.store->add("b", "Bob", "Stone", "555 123 0002");
    f.store->add("c", "Cy", "", "555 123 0003");
    LogEntry e;
    e.runName = QStringLiteral("Party");
    e.phone = QStringLiteral("+15551230001");
    // This status counts as sent just as "sent" does, whereas "failed" below does not. Of the
    // three picks, Ann is dropped while Bob and Cy stay checked.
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
    m.plan()->setRunName(QStringLiteral("Party"));
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QVERIFY(m.recipients()->marksCurrent());
    QVERIFY(m.recipients()->recipients()[0].alreadySent);
    QVERIFY(!m.recipients()->recipients()[1].alreadySent);
    QVERIFY(!m.recipients()->recipients()[2].alreadySent); // a failed send is no send
    QCOMPARE(sorted(m.recipients()->selection()), (QStringList { "b", "c" }));
    // No run has been started, yet the runner already goes by the plan's run name.
    QCOMPARE(m.runner()->runName(), QStringLiteral("Party"));

    // Under another run name nobody is sent and the stored picks come back whole.
    m.plan()->setRunName(QStringLiteral("Next party"));
    // The marks are made during a read, so the new name takes effect on them with this load. Ann's
    // check returns because her pick was left in the config while she was unchecked.
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QVERIFY(!m.recipients()->recipients()[0].alreadySent);
    QCOMPARE(sorted(m.recipients()->selection()), (QStringList { "a", "b", "c" }));
    QCOMPARE(m.runner()->runName(), QStringLiteral("Next party"));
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
    // "gone" has no card and "u" has no first name. Neither can be checked, but both must stay in
    // the stored picks, so the selection and the picks differ from the start.
    c.picks.insert("g", { "a", "gone", "u" });
    m.setConfig(c);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(sorted(m.recipients()->selection()), (QStringList { "a" }));

    // Looks at the bytes in the file itself, so that a pick dropped on saving would show even if
    // the config in memory still had it.
    QFile file(f.home.configFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("\"gone\""));
    const QList<Recipient> before = m.recipients()->recipients();
    // From here on a repeated read must not write the config. A write would mean that the reduced
    // selection or some other result of reading had found its way into the user's settings.
    QSignalSpy configWrites(&m, &AppModel::configChanged);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.recipients()->recipients(), before);
    QCOMPARE(sorted(m.recipients()->selection()), (QStringList { "a" }));
    QCOMPARE(configWrites.count(), 0);
    QCOMPARE(AppConfig::load(f.home.configFile()).picks.value("g"), (QStringList { "a", "gone", "u" }));

    // A list never checked before starts with nobody checked.
    f.store->addGroup("h", "Work", { "a" });
    choose(m, "h", kSender);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QVERIFY(m.recipients()->selection().isEmpty());
    // The list has no entry at all, not an empty one: reading a list stores no picks for it.
    QVERIFY(!m.config().picks.contains("h"));
}

void RecipientsTest::failedFetchKeepsThePeople()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    f.store->addGroup("g", "Friends", { "a" });
    AppModel &m = f.makeModel();
    choose(m, "g", kSender);
    // Checks go by identifier, so Ann can be checked before she has been read. The load that
    // follows keeps the check.
    m.recipients()->setSelected("a", true);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.recipients()->recipients().size(), 1);
    f.store->failGroupMembers.insert("g");
    QSignalSpy loading(m.recipients(), &RecipientsController::loadingChanged);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.alert(), QStringLiteral("Couldn't read that list: The group could not be read."));
    QCOMPARE(m.recipients()->recipients().size(), 1);
    QCOMPARE(sorted(m.recipients()->selection()), (QStringList { "a" }));
    // One signal for the start and one for the end, which shows that a failed read also takes the
    // loading state back.
    QCOMPARE(loading.count(), 2);
    QVERIFY(!m.recipients()->loading());
}

// Without a chosen list a load ends before it begins: loading does not change even briefly, and
// the count of all contacts stays 0 although the store has a card.
void RecipientsTest::noListNoLoad()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    AppModel &m = f.makeModel();
    QSignalSpy loading(m.recipients(), &RecipientsController::loadingChanged);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(loading.count(), 0);
    QVERIFY(m.recipients()->recipients().isEmpty());
    QCOMPARE(m.recipients()->allContactsCount(), 0);
}

void RecipientsTest::supersededLoadIsNeverApplied()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    f.store->add("b", "Bob", "Stone", "555 123 0002");
    f.store->addGroup("g1", "Book Club", { "a" });
    f.store->addGroup("g2", "Family", { "b" });
    AppModel &m = f.makeModel();
    RecipientsController &people = *m.recipients();
    QSignalSpy changed(&people, &RecipientsController::recipientsChanged);

    // The first read is held on its worker while the user picks the next list: it is overtaken.
    QSemaphore gate;
    // The semaphore starts without permits, so a read that reaches it waits until the test
    // releases it. This makes the overlap certain instead of leaving it to the speed of the
    // worker.
    f.store->gate = &gate;
    // A failed check must not leave a read waiting for ever.
    const auto open = qScopeGuard([&] { gate.release(4); });
    people.selectList(QStringLiteral("g1"));
    QVERIFY(people.loading());
    people.selectList(QStringLiteral("g2"));
    QVERIFY(people.loading());
    // Two permits let both reads run on. The overtaken one may then finish as well, and its people
    // must still not show up.
    gate.release(2);
    ManualClock::drain();
    QVERIFY(!people.loading());
    QCOMPARE(ids(people.recipients()), QStringList { "b" });
    // Cleared by each choice, then filled once: with the second list's people only.
    QCOMPARE(changed.count(), 3);

    // A reload overtaken by another reload is dropped just the same.
    changed.clear();
    f.store->add("c", "Cy", "Young", "555 123 0003");
    // The card and the membership are kept apart in the store, so the new person has to be added
    // to both.
    f.store->members.insert("g2", { "b", "c" });
    people.loadRecipients();
    people.loadRecipients();
    gate.release(2);
    ManualClock::drain();
    // Two loads give one change: the first result is dropped, and a reload of the same list does
    // not empty it beforehand as choosing another list does.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ids(people.recipients()), (QStringList { "b", "c" }));
}

void RecipientsTest::aListStillLoadingCannotBeSent()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    f.store->addGroup("g", "Friends", { "a" });
    AppModel &m = f.makeModel();
    AppConfig c = m.config();
    c.selectedListId = QStringLiteral("g");
    c.senderNumber = kSender;
    c.termsAccepted = QStringLiteral("1");
    c.picks.insert("g", { "a" });
    m.setConfig(c);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.recipients()->selectionCount(), 1);
    // Nothing stands in the way of sending yet, so the refusal further down can come from the
    // reload alone.
    QVERIFY(!m.runController()->preflight());

    // A reload under way: the people and checks shown may not be the ones about to be read.
    QSemaphore gate;
    f.store->gate = &gate;
    // A failed check must not leave the read waiting for ever.
    const auto open = qScopeGuard([&] { gate.release(4); });
    m.recipients()->loadRecipients();
    QVERIFY(m.recipients()->loading());
    const QString refusal = QStringLiteral("The list is still loading. Send again once its people are shown.");
    QCOMPARE(m.runController()->preflight().value_or(QString()), refusal);
    // The start has to refuse too, not just preflight; otherwise the run would take the people
    // from before the reload.
    m.runController()->startRun();
    QVERIFY(!m.runner()->isActive());
    QCOMPARE(m.alertText(), refusal);
    // One permit for the one read that is waiting; once it is done, sending is possible again.
    gate.release();
    ManualClock::drain();
    QVERIFY(!m.runController()->preflight());
}

void RecipientsTest::longListsRenderOnTheWorker_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens while the texts are rendered
    QTest::addColumn<int>("resets"); // of the shown rows: the same people stay in their rows

    // Zero resets means that new texts reach the rows in place, so a view on them keeps its
    // position while the user types.
    QTest::newRow("keys in a row") << "keys" << 0;
    QTest::newRow("a note") << "note" << 0;
    QTest::newRow("the list read again") << "read" << 0;
    // Emptied at once, then the other list's people.
    QTest::newRow("another list") << "list" << 2;
}

void RecipientsTest::longListsRenderOnTheWorker()
{
    QFETCH(QString, meanwhile);
    ModelFixture f;
    // Long enough that a key's texts are rendered on the worker.
    const int people = 3000;
    // Person number i gets 555 followed by 1000000 + i, for example 555 1000007 for p7. The
    // numbers all differ, so nobody falls out as a duplicate.
    for (int i = 0; i < people; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        f.store->add(
            id, QStringLiteral("Given%1").arg(i), QStringLiteral("Family"), QStringLiteral("555 %1").arg(1000000 + i));
    }
    f.store->add("x", "", "Nameless", "555 999 0000"); // never texted, never given a text
    f.store->addGroup("g", "Few", { "p1", "p2" });
    AppModel &m = f.makeModel();
    choose(m, kAllContactsID, kSender);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.recipients()->recipients().size(), people + 1);
    m.recipients()->setSelected(QStringLiteral("p7"), true);
    m.recipients()->setSelected(QStringLiteral("p9"), true);
    RecipientListModel rows;
    rows.setController(m.recipients());
    // Taken once the rows are filled, so that showing the list for the first time is not counted
    // against the row's expectation.
    const int resets = rows.resets();

    // No events are processed between this and what the row does next, so the change comes before
    // the texts of this message can have been taken over.
    m.composer()->setTemplate(QStringLiteral("Hi {first_name}"));
    if (meanwhile == "keys") {
        m.composer()->setTemplate(QStringLiteral("Hi {first_name}!"));
        m.composer()->setTemplate(QStringLiteral("Hi {first_name}!{custom_note}"));
    } else if (meanwhile == "note") {
        m.composer()->setTemplate(QStringLiteral("Hi {first_name}.{custom_note}"));
        m.composer()->setNote(QStringLiteral(" See you."), QStringLiteral("p7"));
    } else if (meanwhile == "read") {
        m.recipients()->loadRecipients();
    } else if (meanwhile == "list") {
        m.recipients()->selectList(QStringLiteral("g"));
    }
    // Renders with the template and note in force when it is called, so it must be used after the
    // row's change. Somebody unusable is expected to have an empty text.
    const auto expected = [&](const Recipient &r) {
        return r.usable ? renderText(m.composer()->currentVersions(), r.phone, r.firstName, m.composer()->note(r.id))
                        : QString();
    };
    // Before the texts are back: what a run would send, and the confirmation's example, are of the message
    // as it is now.
    for (const Item &item : m.recipients()->checkedItems()) {
        // An item is traced back to its person by phone, which is unique in this list.
        const auto person = std::find_if(m.recipients()->recipients().cbegin(), m.recipients()->recipients().cend(),
            [&](const Recipient &r) { return r.phone == item.phone; });
        QVERIFY(person != m.recipients()->recipients().cend());
        QCOMPARE(item.text, expected(*person));
    }
    // After a change to another list nobody has to be checked, and then there is no first person
    // to compare.
    if (const std::optional<Recipient> first = m.recipients()->firstSelectedRecipient())
        QCOMPARE(first->text, expected(*first));

    QTRY_VERIFY(!m.recipients()->renderingTexts() && !m.recipients()->loading());
    // One more round of events, for changes still on their way to the rows.
    QCoreApplication::processEvents();
    // The wrong ones are collected, not checked one by one, so that a failure shows the whole set
    // with the texts found.
    QStringList wrong;
    for (const Recipient &r : m.recipients()->recipients()) {
        if (r.text != expected(r))
            wrong.append(r.id + QLatin1String(": ") + r.text);
    }
    QCOMPARE(wrong, QStringList());
    QStringList shownWrong;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QModelIndex at = rows.index(i);
        // Rows are matched by identifier, not by position, because the rows put those who can't be
        // texted last while the controller keeps them in name order.
        const QString id = at.data(RecipientListModel::RecipientIdRole).toString();
        const auto person = std::find_if(m.recipients()->recipients().cbegin(), m.recipients()->recipients().cend(),
            [&](const Recipient &r) { return r.id == id; });
        if (person == m.recipients()->recipients().cend()
            || at.data(RecipientListModel::TextRole).toString() != expected(*person))
            shownWrong.append(id);
    }
    QCOMPARE(shownWrong, QStringList());
    QTEST(rows.resets() - resets, "resets");
}

void RecipientsTest::longListsShowInSlices_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens while the rows are coming
    // Includes the reset that first shows the list, so 1 means that the change caused none of its
    // own.
    QTest::addColumn<int>("resets");

    QTest::newRow("nothing") << "nothing" << 1;
    QTest::newRow("a check") << "check" << 1;
    QTest::newRow("a key in the editor") << "key" << 1;
    // Other people: shown afresh.
    QTest::newRow("a search") << "search" << 2;
}

void RecipientsTest::longListsShowInSlices()
{
    QFETCH(QString, meanwhile);
    ModelFixture f;
    // Has to be well above what is shown at once: the test relies on rows still missing right
    // after the load.
    const int people = 4500;
    f.store->add("x", "", "Aaron", "555 999 0000"); // first by name, but can't be texted: shown last
    for (int i = 0; i < people; ++i) {
        f.store->add(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Given%1").arg(i),
            QStringLiteral("Family"), QStringLiteral("555 %1").arg(1000000 + i));
    }
    AppModel &m = f.makeModel();
    RecipientListModel rows;
    // Attached before the load, so the rows take in the people as they arrive, and the spy sees
    // the later slices as insertions.
    rows.setController(m.recipients());
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    choose(m, kAllContactsID, kSender);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.recipients()->recipients().size(), people + 1);
    // The reset that showed the first rows is already in this number, which is why 1 is added back
    // in the comparison at the end.
    const int resets = rows.resets();
    // Every person is counted at once; their rows follow.
    QCOMPARE(rows.peopleCount(), people + 1);
    QCOMPARE(rows.cantTextCount(), 1);
    // Some rows but not all of them: the change below happens while the rest are still to come.
    QVERIFY(rows.rowCount() < people + 1);
    QVERIFY(rows.rowCount() > 0);

    if (meanwhile == "check") {
        // One name far down the order and one near its top, checked while rows are still being
        // added. Both must end up showing their check.
        m.recipients()->setSelected(QStringLiteral("p4400"), true);
        m.recipients()->setSelected(QStringLiteral("p0001"), true);
    } else if (meanwhile == "key") {
        m.composer()->setTemplate(QStringLiteral("Hi {first_name}"));
    } else if (meanwhile == "search") {
        // The names holding this text are Given44, Given440 to Given449 and Given4400 to
        // Given4499: 1 + 10 + 100 = 111 people.
        m.recipients()->setSearchText(QStringLiteral("Given44"));
    }
    QTRY_VERIFY(!m.recipients()->renderingTexts() && !m.recipients()->loading());
    // The usable by name, then those who can't be texted.
    QList<Recipient> shown = m.recipients()->visibleRecipients();
    // The partition has to be stable, so that both halves keep their name order. Aaron moves from
    // the first place to the last.
    std::stable_partition(shown.begin(), shown.end(), [](const Recipient &r) { return r.usable; });
    QTRY_COMPARE(rows.rowCount(), int(shown.size()));
    QStringList wrong;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QModelIndex at = rows.index(i);
        const Recipient &r = shown.at(i);
        // Compared by position this time, so the order is checked along with the contents. The
        // text is expected in a row just when the message is personalised; otherwise the row's
        // text is empty even if the recipient has one.
        if (at.data(RecipientListModel::RecipientIdRole).toString() != r.id
            || at.data(RecipientListModel::CheckedRole).toBool() != m.recipients()->isSelected(r.id)
            || at.data(RecipientListModel::TextRole).toString()
                != (m.composer()->isPersonalised() ? r.text : QString()))
            wrong.append(QString::number(i) + QLatin1Char(' ') + r.id);
    }
    QCOMPARE(wrong, QStringList());
    QTEST(rows.resets() - resets + 1, "resets");
    // A search that leaves a few people shows them at once.
    QCOMPARE(!inserted.isEmpty(), meanwhile != "search");
}

// The macro needs the class but not the bodies of its tests, so the definitions below may follow
// it.
QTEST_GUILESS_MAIN(RecipientsTest)
void RecipientsTest::aReadAgainFollowsEveryChange_data()
{
    QTest::addColumn<QString>("change");
    // The row's name is also its value, and the test branches on these exact words. A new change
    // needs a branch there as well, or its row does the same as "nothing".
    for (const char *change : { "nothing", "a number", "a number added", "a name", "a card removed",
             "a card added first", "an e-mail address", "a label", "the message", "a note", "the phone region",
             "the locale", "a conversation", "a group" })
        QTest::newRow(change) << QString::fromLatin1(change);
}

// Whatever changed between two reads of a list, the second gives what reading the list afresh gives: its
// people, their order, numbers, notices, conversations and texts.
void RecipientsTest::aReadAgainFollowsEveryChange()
{
    QFETCH(QString, change);
    // A failed check returns from the test early. The guard still runs then, so the Swedish locale
    // can't leak into the tests that follow.
    const auto locale = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
    ModelFixture f;
    writeConversation(f.home.historyFile(), QStringLiteral("+15550001111"), kOtherLine);
    // No card has this address at first, so the conversation belongs to nobody until the e-mail
    // row gives it to Bob.
    writeConversation(f.home.historyFile(), QStringLiteral("bob@example.com"), kOtherLine);
    // The region is stored: one that followed the locale would move with the locale's row.
    AppConfig saved;
    saved.phoneRegion = QStringLiteral("US");
    QVERIFY(QDir().mkpath(f.home.dataFolder()));
    QVERIFY(saved.save(f.home.configFile()));
    // The changes below reach the cards by position: contacts[0] is Ann, contacts[1] Bob and
    // contacts[5] Nell. A card put in between would shift them.
    f.store->add("a", "Ann", "Lee", "(555) 000-1111").emailAddresses = QStringList { "ann@example.com" };
    f.store->add("b", "Bob", "Stone", "555 000 2222");
    f.store->add("c", "", "Cole", "555 000 4444");
    f.store->add("d", "Dan", "", "555 000 2222"); // Bob's number: Bob comes first in the cards
    f.store->add("e", "Emma", "", "07911 123456"); // a number only the United Kingdom reads
    // Without a number Nell is not among All Contacts; the row that adds one has to bring her in.
    f.store->add("n", "Nell", "", "");
    f.store->add("o", "Olof", "", "555 000 5555");
    f.store->add("z", "Zed", "", "555 000 6666");
    f.store->add("oe", "Öla", "", "555 000 7777"); // after Zed in Swedish, before Olof in English
    f.store->addGroup("g", "Friends", { "a", "b", "e", "oe" });
    AppModel &m = f.makeModel();
    choose(m, kAllContactsID, kSender);
    m.composer()->setTemplate(QStringLiteral("Hi {first_name}!{custom_note}\n---\nHello {first_name}.{custom_note}"));
    AppConfig c = m.config();
    c.notes.insert("a", QStringLiteral("See you Friday."));
    m.setConfig(c);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QVERIFY(!m.recipients()->recipients().isEmpty());

    // Follows the chosen list, so that the comparison at the end reads the same people from the
    // store.
    QString list = kAllContactsID;
    if (change == "a number") {
        // Bob gives up +15550002222, so Dan, until now the duplicate, has to become usable
        // although his own card is unchanged.
        f.store->contacts[1].phoneNumbers[0].number = QStringLiteral("555 000 3333");
    } else if (change == "a number added") {
        f.store->contacts[5].phoneNumbers.append({ ContactStore::labelMobile, QStringLiteral("555 000 8888") });
    } else if (change == "a name") {
        // The name moves Ann from the front of the list to just before Zed, and her text changes
        // with it.
        f.store->contacts[0].givenName = QStringLiteral("Zara");
    } else if (change == "a card removed") {
        // With Bob's card gone his number passes to Dan, the next card that has it.
        f.store->contacts.removeAt(1);
    } else if (change == "a card added first") {
        StoreContact first;
        first.identifier = QStringLiteral("f");
        first.givenName = QStringLiteral("Fay");
        first.phoneNumbers.append({ ContactStore::labelMobile, QStringLiteral("555 000 2222") });
        // Fay now holds +15550002222 first, which makes duplicates of both Bob and Dan.
        f.store->contacts.prepend(first);
    } else if (change == "an e-mail address") {
        // Differs from the address in the history by its capitals, and must still find the
        // conversation.
        f.store->contacts[1].emailAddresses.append(QStringLiteral("Bob@Example.com"));
    } else if (change == "a label") {
        f.store->contacts[0].phoneNumbers[0].label = ContactStore::labelHome;
    } else if (change == "the message") {
        m.composer()->setTemplate(QStringLiteral("Dear {first_name},{custom_note}"));
    } else if (change == "a note") {
        c = m.config();
        c.notes.insert("b", QStringLiteral("Thanks for the book."));
        m.setConfig(c);
    } else if (change == "the phone region") {
        m.recipients()->choosePhoneRegion(QStringLiteral("GB"));
    } else if (change == "the locale") {
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    } else if (change == "a conversation") {
        // Olof's number, so he goes from having no thread to having one on the sending number,
        // with no card touched.
        writeConversation(f.home.historyFile(), QStringLiteral("+15550005555"), kSender);
    } else if (change == "a group") {
        list = QStringLiteral("g");
        choose(m, list, kSender);
    }
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    // Lets reads started by the change itself, such as the one for the phone region, come to an
    // end as well.
    ManualClock::drain();

    // Builds the reference from the store by calling the analysis directly, past the controller
    // and whatever it may have kept from the first read.
    QList<StoreContact> people = list == kAllContactsID ? f.store->allContacts() : f.store->contactsInGroup(list);
    // All Contacts leaves out cards without a number. The group has no such card, so the same
    // filter changes nothing for it.
    people.removeIf([](const StoreContact &p) { return p.phoneNumbers.isEmpty(); });
    MessagesDB db(f.home.historyFile());
    QList<Recipient> fresh = analysedRecipients(
        people, m.contacts(), m.config().senderNumber, sentPhones(m.plan()->runName()), conversationLookup(db));
    const QStringList versions = m.composer()->currentVersions();
    // The analysis is not given the message, so the texts are rendered here, for the usable people
    // alone.
    for (Recipient &r : fresh) {
        if (r.usable)
            r.text = renderText(versions, r.phone, r.firstName, m.config().notes.value(r.id));
    }
    // Adds to the summary what it leaves out, namely the id, the text and the thread's service and
    // line, so that a stale value in one of these shows up too.
    const auto shown = [](const QList<Recipient> &rs) {
        QStringList out;
        for (const Recipient &r : rs)
            out.append(r.id + QLatin1Char('|') + summary(r) + QLatin1Char('|') + r.text + QLatin1Char('|')
                + (r.thread ? r.thread->service + QLatin1Char(' ') + r.thread->line : QStringLiteral("no thread")));
        return out;
    };
    QCOMPARE(shown(m.recipients()->recipients()), shown(fresh));
    // If the texts were all empty, both sides could agree without a message having been rendered;
    // this makes sure that there was something to compare.
    QVERIFY(std::any_of(fresh.cbegin(), fresh.cend(), [](const Recipient &r) { return !r.text.isEmpty(); }));
}

#include "test_recipients.moc"
