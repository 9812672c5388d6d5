#pragma once

#include "VCardParser.h"
#include <StoreContact.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The address book a folder of vCard files makes: one contact per person (cards with the same identifier,
// in one file or several, are one person), the groups of its group cards and categories, and its
// collections (folders of cards, each also a list).
class VCardBook
{
public:
    // Something of a card that was passed over or taken together with another, and where.
    struct Skipped
    {
        QString file;
        qsizetype line = 0;
        QString reason;
        qsizetype count = 1;
    };

    // A collection is offered as a list of its own; its members are the cards of its files.
    int addCollection(const QString &identifier, const QString &name);
    // Cards are taken in the order given, which is the store's order: files by name, cards as written.
    // `collection` is what addCollection() answered, or -1. `formerName`, when given, is the name the
    // file's cards once had their identifiers made from (the name and the card's position in the file):
    // formerIdentifiers() then tells what became of those.
    void addFile(const QString &file, const QList<VCardParser::Card> &cards, int collection = -1,
        const QString &formerName = QString());
    // Links group cards to their members; call once the last file is in.
    void resolve();

    const QList<StoreContact> &contacts() const { return m_contacts; }
    QList<StoreGroup> groups() const;
    // Members in the store's order; empty for an unknown group.
    QList<StoreContact> members(const QString &groupIdentifier) const;

    // The identifiers that cards without UID and X-ABUID had when they were known by file name and
    // position ("Contacts.vcf#3"), each with the identifier the same card has now.
    const QHash<QString, QString> &formerIdentifiers() const { return m_former; }
    const QList<Skipped> &skipped() const { return m_skipped; }

    // Maps a number's TYPE values and its grouped X-ABLabel (which wins) to a stored label: one of
    // ContactStore's system labels or the user's own text; none when the number is unlabelled.
    static std::optional<QString> phoneLabel(const QStringList &types, const std::optional<QString> &abLabel);
    // Google adds these to every export; they are not groups.
    static bool isSystemCategory(const QString &name);
    static QString categoryIdentifier(const QString &name);

private:
    struct MemberRef
    {
        QString ref;
        QString file;
        qsizetype line = 0;
    };
    struct Group
    {
        StoreGroup info;
        QList<MemberRef> memberRefs; // identifiers named by MEMBER lines, resolved at the end
        QSet<int> memberSet;
    };
    struct Origin
    {
        QString file;
        qsizetype line = 0;
    };

    // Answers the card's identifier; `derived` tells whether it was made from the card's content.
    QString addCard(const VCardParser::Card &card, const QString &file, int collection, bool &derived);
    // An identifier made of what the card says of whom it is, so it stays the same when cards are
    // exported again in another order or into other files. Exact duplicates are told apart by a counter.
    QString derivedIdentifier(const QString &kind, const QStringList &parts);
    Group &groupFor(const QString &identifier, const QString &name);
    void merge(StoreContact &into, const StoreContact &from);
    void skip(const QString &file, qsizetype line, const QString &reason);

    QList<StoreContact> m_contacts;
    QList<Origin> m_origins; // per contact: its first card
    QHash<QString, int> m_contactIndex; // identifier → contact
    QHash<QString, int> m_refIndex; // every name a MEMBER line may use for a contact, lower-cased → contact
    QList<Group> m_groups;
    QHash<QString, int> m_groupIndex;
    QList<int> m_collections; // collection → its group
    QHash<QString, QList<StoreContact>> m_members; // group identifier → its contacts, store order
    QHash<QString, int> m_derivedCount;
    QHash<QString, QString> m_former;
    QList<Skipped> m_skipped;
};
