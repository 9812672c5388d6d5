#pragma once

#include "StoreContact.h"
#include "VCardParser.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The address book a folder of vCard files makes: one contact per person (cards with the same identifier,
// in one file or several, are one person) and the groups of its group cards and categories.
class VCardBook
{
public:
    // Cards are taken in the order given, which is the store's order: files by name, cards as written.
    void addFile(const QString &fileName, const QList<VCardParser::Card> &cards);
    // Links group cards to their members; call once the last file is in.
    void resolve();

    const QList<StoreContact> &contacts() const { return m_contacts; }
    QList<StoreGroup> groups() const;
    // Members in the store's order; empty for an unknown group.
    QList<StoreContact> members(const QString &groupIdentifier) const;

    // Maps a number's TYPE values and its grouped X-ABLabel (which wins) to a stored label: one of
    // ContactStore's system labels or the user's own text; none when the number is unlabelled.
    static std::optional<QString> phoneLabel(const QStringList &types, const std::optional<QString> &abLabel);
    // Google adds these to every export; they are not groups.
    static bool isSystemCategory(const QString &name);
    static QString categoryIdentifier(const QString &name);

private:
    struct Group
    {
        StoreGroup info;
        QStringList memberRefs; // identifiers named by MEMBER lines, resolved at the end
        QSet<int> memberSet;
    };

    void addCard(const VCardParser::Card &card, const QString &fallbackIdentifier);
    Group &groupFor(const QString &identifier, const QString &name);
    void merge(StoreContact &into, const StoreContact &from);

    QList<StoreContact> m_contacts;
    QHash<QString, int> m_contactIndex; // identifier → contact
    QHash<QString, int> m_refIndex; // every name a MEMBER line may use for a contact → contact
    QList<Group> m_groups;
    QHash<QString, int> m_groupIndex;
    QHash<QString, QList<int>> m_members; // group identifier → contacts, store order
};
