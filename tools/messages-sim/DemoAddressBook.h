#pragma once

#include "Scenario.h"

#include <QList>
#include <QString>
#include <QStringList>

// The demo's address book: the people of the demo history and a few dozen more, in several groups, written
// as the vCard files an export from an address book leaves behind. It holds what a real address book holds
// and Parlane has to cope with: people without a usable number, a second card with somebody's number, a
// company card without a first name, people in more than one group, groups written each of the three ways
// exports write them.
class DemoAddressBook
{
public:
    struct Person
    {
        QString uid;
        QString givenName;
        QString familyName;
        QString nickname;
        QString organization;
        QString phone; // as typed into the address book; empty when the card has none
        QString phoneType; // the vCard TEL type: CELL, IPHONE, HOME, WORK, MAIN
        QString email;
        QStringList groups;
    };

    // Written as vCard 4 group cards, as Apple group cards, and as categories on the members' cards.
    static QString bookClub() { return QStringLiteral("Book Club"); }
    static QString family() { return QStringLiteral("Family"); }
    static QString runningClub() { return QStringLiteral("Running Club"); }
    static QString neighbours() { return QStringLiteral("Neighbours"); }
    static QString work() { return QStringLiteral("Work"); }
    static QStringList groupNames();

    static QList<Person> people();

    // The Book Club member whose texts Messages never settles in the demo.
    static QString neverSettlesPhone() { return QStringLiteral("+15550100113"); }
    // Gives the scenario what the address book's people need of it beyond the demo history's own rules.
    static void addScenarioRules(Scenario &scenario);

    // The data folder's contacts folder under a home folder, as the application finds it on Linux.
    static QString contactsFolder(const QString &home);
    // Writes the address book into `folder` (created when missing). Refuses, with the reason, when the
    // folder already holds vCard files: a demo never overwrites an address book.
    static bool write(const QString &folder, QString *error);
};
