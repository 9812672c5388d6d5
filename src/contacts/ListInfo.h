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

public:
    QString id;
    QString name;
    qint64 count = 0;

    bool operator==(const ListInfo &) const = default;
};

inline size_t qHash(const ListInfo &g, size_t seed = 0)
{
    return qHashMulti(seed, g.id, g.name, g.count);
}

inline const QString kAllContactsID = QStringLiteral("__all_contacts__");
inline const QString kAllContactsName = QStringLiteral("All Contacts");
