#pragma once

#include "Recipient.h"

#include <ListInfo.h>
#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QString>
#include <optional>

class AnalysisCache;
class ContactsService;

// One read of the address book and the history for the recipients list, done on a worker thread: it
// touches no object of the GUI thread and opens its own history connection. The caller applies the result.
struct RecipientLoad
{
    // What the sidebar shows: the pseudo-list's count and the lists (none when they could not be read).
    struct Lists
    {
        qint64 allContactsCount = 0;
        std::optional<QList<ListInfo>> lists;
        QString listsError;
        // Identifiers an earlier version gave cards without a UID, and the card's identifier now.
        QHash<QString, QString> formerIdentifiers;
        // The spreadsheets the user added, in the order added, each with its count or its problem.
        QList<ListInfo> spreadsheets;
    };

    Lists lists;
    // False when the list's people could not be read; peopleError then says why.
    bool peopleRead = false;
    QString peopleError;
    // Set when the run name's log is there and cannot be read: the sentence for the user. Nobody is then
    // marked as already sent, and no run may start under the name.
    QString runLogProblem;
    // The analysed people in display order, their texts rendered from `versions` and `notes`.
    QList<Recipient> recipients;
    // The columns of a spreadsheet list as its placeholders name them; empty for the address book's.
    QStringList columns;

    static Lists readLists(ContactsService &contacts);
    // listID: the chosen list; sender: the chosen sending number; runName: the run name whose log marks the
    // people already sent; versions and notes: what the texts are rendered from. What the cards alone
    // decide is taken from `cache` when it holds the same, and left there for the next read.
    static RecipientLoad read(ContactsService &contacts, AnalysisCache &cache, const QString &listID,
        const QString &sender, const QString &runName, const QStringList &versions,
        const QMap<QString, QString> &notes);
};
