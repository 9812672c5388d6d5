#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct LabeledPhone
{
    // A system label (one of ContactStore's label constants) or the user's own text; none when unlabelled.
    std::optional<QString> label;
    QString number; // as the user typed it
};

// One unified person of the address book, with the properties the application fetches.
struct StoreContact
{
    QString identifier;
    QString givenName;
    QString familyName;
    QString nickname;
    QString organizationName;
    QList<LabeledPhone> phoneNumbers;
    QStringList emailAddresses;
};

struct StoreGroup
{
    QString identifier;
    QString name;
};
