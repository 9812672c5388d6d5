#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <random>

// The people of the benchmark world, made from a seed so that every run of the generators builds the same
// address book and history. The first N people form an address book of N contacts; the history talks to
// many of them and to strangers.
class Population
{
public:
    struct Phone
    {
        QString e164; // what Messages stores as the handle
        QString written; // as the user typed it into the address book
        // How the card labels it: "cell", "iphone", "home", "work", "main", "other", "none", or custom text
        QString label;
    };

    struct Person
    {
        QString uid;
        QString givenName;
        QString familyName;
        QString nickname;
        QString organization;
        bool companyCard = false; // an Apple company card: empty N, X-ABShowAs:COMPANY
        QList<Phone> phones;
        QStringList emails;
        bool photo = false;
        bool google = false; // in the Google export (groups as CATEGORIES) rather than the Apple one
    };

    explicit Population(int size, std::uint64_t seed = 20250314);

    const QList<Person> &people() const { return m_people; }
    // Numbers that are nobody's in the address book: shops, short codes, people not saved.
    QStringList strangerNumbers(int count, std::uint64_t seed) const;

private:
    Person makePerson(int index, std::mt19937_64 &rng);
    Phone makePhone(std::mt19937_64 &rng, const QString &label);

    QList<Person> m_people;
};
