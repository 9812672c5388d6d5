#include "DemoSeed.h"

#include "DemoAddressBook.h"
#include "HistoryWriter.h"
#include "SimHome.h"

#include <HistoryTime.h>
#include <QDir>
#include <QFile>

namespace {

const QStringList &conversation()
{
    static const QStringList lines {
        QStringLiteral("Are we still on for Saturday?"),
        QStringLiteral("Yes! 10 at the market?"),
        QStringLiteral("Perfect, see you there"),
        QStringLiteral("Running 5 min late"),
        QStringLiteral("No worries"),
        QStringLiteral("Thanks again for yesterday 🙏"),
    };
    return lines;
}

} // namespace

const QStringList &DemoSeed::defaultLines()
{
    static const QStringList lines { QStringLiteral("+15559876543"), QStringLiteral("+15550104477") };
    return lines;
}

QStringList DemoSeed::groupChatMembers()
{
    return { QStringLiteral("+15550100103"), QStringLiteral("+15550100106"), QStringLiteral("+15550100107") };
}

QList<DemoSeed::Person> DemoSeed::people()
{
    // 555-01xx numbers are set aside for fiction.
    return {
        { QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("+15550100101"), QStringLiteral("mobile"),
            QStringLiteral("ann.lee@example.com"), 0 },
        { QStringLiteral("Bob"), QStringLiteral("Stone"), QStringLiteral("+15550100102"), QStringLiteral("iPhone"),
            QString(), 0 },
        { QStringLiteral("Carmen"), QStringLiteral("Diaz"), QStringLiteral("+15550100103"), QStringLiteral("mobile"),
            QString(), 0 },
        { QStringLiteral("Dev"), QStringLiteral("Patel"), QStringLiteral("+15550100104"), QStringLiteral("mobile"),
            QString(), 1 },
        { QStringLiteral("Elena"), QStringLiteral("Rossi"), QStringLiteral("+15550100105"), QStringLiteral("home"),
            QString(), 1 },
        { QStringLiteral("Frank"), QStringLiteral("Meyer"), QStringLiteral("+15550100106"), QStringLiteral("mobile"),
            QString(), 0 },
        { QStringLiteral("Grace"), QStringLiteral("Okafor"), QStringLiteral("+15550100107"), QStringLiteral("iPhone"),
            QStringLiteral("grace@example.com"), 0 },
        { QStringLiteral("Hiro"), QStringLiteral("Tanaka"), QStringLiteral("+15550100108"), QStringLiteral("mobile"),
            QString(), 1 },
    };
}

Scenario DemoSeed::scenario(const QStringList &lines)
{
    Scenario s;
    s.lines = lines;
    s.registered = lines;
    s.registered.append(emailAccount());
    s.selected = lines.mid(0, 1);
    s.defaults.settleAfter = std::chrono::milliseconds(3000);
    // Frank has an Android phone: iMessage fails with 22, SMS goes through.
    Scenario::Rule noIMessage = s.defaults;
    noIMessage.iMessageError = 22;
    s.recipients.insert(QStringLiteral("+15550100106"), noIMessage);
    // Ann answers her text; Grace asks not to be texted again.
    Scenario::Rule answers = s.defaults;
    answers.reply = Scenario::Reply { std::chrono::milliseconds(6000), QStringLiteral("Lovely, count me in!\nWhat should I bring?") };
    s.recipients.insert(QStringLiteral("+15550100101"), answers);
    Scenario::Rule stops = s.defaults;
    stops.reply = Scenario::Reply { std::chrono::milliseconds(6000), QStringLiteral("Stop") };
    s.recipients.insert(QStringLiteral("+15550100107"), stops);
    if (lines.size() > 1) {
        // Messages keeps Dev's thread on the second line whatever the script asks.
        Scenario::Rule otherLine = s.defaults;
        otherLine.line = lines.at(1);
        s.recipients.insert(QStringLiteral("+15550100104"), otherLine);
    }
    return s;
}

bool DemoSeed::seed(const SimHome &home, const QStringList &lines, const QDateTime &now, QString *error)
{
    if (lines.isEmpty()) {
        *error = QStringLiteral("the demo needs at least one line");
        return false;
    }
    if (QFile::exists(home.history())) {
        *error = home.history() + QStringLiteral(" already exists");
        return false;
    }
    // Checked before anything is written, so a refused seed leaves the home as it was.
    const QString contacts = DemoAddressBook::contactsFolder(home.path());
    if (!QDir(contacts).entryList({ QStringLiteral("*.vcf") }, QDir::Files).isEmpty()) {
        *error = contacts + QStringLiteral(" already holds an address book");
        return false;
    }
    try {
        HistoryWriter writer(home.history());
        const QList<Person> everyone = people();
        constexpr qint64 kDay = 86400LL * 1000000000LL;
        const qint64 today = HistoryTime::fromDateTime(now);
        for (int p = 0; p < everyone.size(); ++p) {
            const Person &person = everyone.at(p);
            const QString line = lines.at(person.line % lines.size());
            const QStringList &texts = conversation();
            for (int i = 0; i < texts.size(); ++i) {
                HistoryWriter::Message m;
                m.handle = person.phone;
                m.service = person.phone == QLatin1String("+15550100106") ? QStringLiteral("SMS")
                                                                          : QStringLiteral("iMessage");
                m.text = texts.at(i);
                m.line = line;
                m.fromMe = i % 2 == 0;
                m.date = today - qint64(70 - p * 7 - i) * kDay / 2;
                m.sent = m.fromMe;
                m.delivered = true;
                writer.insertMessage(m);
            }
        }
        // An old e-mail conversation: e-mail accounts are never offered as sending numbers.
        HistoryWriter::Message mail;
        mail.handle = QStringLiteral("ann.lee@example.com");
        mail.text = QStringLiteral("Sent from my laptop");
        mail.line = emailAccount();
        mail.date = today - 20 * kDay;
        mail.sent = true;
        mail.delivered = true;
        writer.insertMessage(mail);
        // Jonas and the user have only ever written by e-mail: his thread is on the e-mail account.
        const QStringList mailTexts { QStringLiteral("Got the book, thanks!"), QStringLiteral("Enjoy it 📚") };
        for (int i = 0; i < mailTexts.size(); ++i) {
            HistoryWriter::Message m;
            m.handle = emailOnlyAddress();
            m.text = mailTexts.at(i);
            m.line = emailAccount();
            m.fromMe = i % 2 == 1;
            m.date = today - (12 - i) * kDay;
            m.sent = m.fromMe;
            m.delivered = true;
            writer.insertMessage(m);
        }
        // The Book Club's group chat on the second line, newer than every one-to-one thread: a group chat is
        // nobody's thread, so its members' lines stay those of their own conversations.
        const QStringList groupTexts { QStringLiteral("Book Club on Thursday, 7 at mine?"), QStringLiteral("I'm in!"),
            QStringLiteral("Can someone bring snacks?"), QStringLiteral("On it 🍪") };
        const QStringList members = groupChatMembers();
        for (int i = 0; i < groupTexts.size(); ++i) {
            HistoryWriter::Message m;
            m.groupName = QStringLiteral("Book Club");
            m.groupMembers = members;
            m.fromMe = i % 2 == 0;
            m.handle = m.fromMe ? QString() : members.at(i % members.size());
            m.text = groupTexts.at(i);
            m.line = lines.value(1, lines.first());
            m.date = today - (4 - i) * kDay / 4;
            m.sent = m.fromMe;
            m.delivered = true;
            writer.insertMessage(m);
        }
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    Scenario s = scenario(lines);
    DemoAddressBook::addScenarioRules(s);
    if (!s.save(home.scenario()) || !s.saveAliases(home.aliases())) {
        *error = QStringLiteral("couldn't write the scenario or the aliases");
        return false;
    }
    return DemoAddressBook::write(contacts, error);
}
