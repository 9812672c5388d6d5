#pragma once

#include "Scenario.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class SimHome;

// A demo home: a history with conversations on the user's lines, the Book Club's group chat, a friend known
// to Messages only by e-mail, the registered numbers, a scenario in which one friend has no iMessage and one
// thread leaves from the second line, and the address book.
class DemoSeed
{
public:
    // One of the demo's people. The demo address book starts from this same table, so that the people in the
    // history are the people in Contacts.
    struct Person
    {
        QString givenName;
        QString familyName;
        QString phone; // normalised
        QString label; // "mobile", "iPhone", "home", …
        QString email;
        int line = 0; // which of the user's lines their conversation is on
    };

    static const QStringList &defaultLines();
    // The user's e-mail account, registered with Messages beside the numbers.
    static QString emailAccount() { return QStringLiteral("demo.user@example.com"); }
    // A Book Club member whose only conversation is by e-mail, on the user's e-mail account.
    static QString emailOnlyAddress() { return QStringLiteral("jonas.berg@example.com"); }
    // The members of the Book Club's group chat, by number.
    static QStringList groupChatMembers();
    static QList<Person> people();
    static Scenario scenario(const QStringList &lines);

    // Writes the history, the scenario, the aliases and the address book under `home`. Refuses (false, with
    // the reason) when a history or an address book is already there: a demo never overwrites one.
    static bool seed(const SimHome &home, const QStringList &lines, const QDateTime &now, QString *error);
};
