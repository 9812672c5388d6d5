#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// One list shown in the sidebar.
struct ListInfo
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qint64 count MEMBER count)
    Q_PROPERTY(bool spreadsheet MEMBER spreadsheet)
    Q_PROPERTY(QString problem MEMBER problem)
    Q_PROPERTY(QString note MEMBER note)

public:
    QString id;
    QString name;
    qint64 count = 0;
    // A spreadsheet the user added, not a list of the address book.
    bool spreadsheet = false;
    // Why the list shows nobody (a spreadsheet that cannot be read); empty when it can be read.
    QString problem {};
    // How a spreadsheet's text was read, for the list's caption; empty when there is nothing to say.
    QString note {};

    bool operator==(const ListInfo &) const = default;
};

inline size_t qHash(const ListInfo &g, size_t seed = 0)
{
    return qHashMulti(seed, g.id, g.name, g.count, g.spreadsheet, g.problem, g.note);
}

inline const QString kAllContactsID = QStringLiteral("__all_contacts__");
inline const QString kAllContactsName = QStringLiteral("All Contacts");
