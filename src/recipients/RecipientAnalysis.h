#pragma once

#include "Recipient.h"

#include <ContactsService.h>
#include <ConversationLookup.h>
#include <OptOutStore.h>
#include <PlaceholderColumns.h>
#include <SheetList.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The people of a list as the recipients pane shows them, sorted by name: the number a text would go to,
// the first name, whether they can be texted at all, whether the run name already sent them (`sent`),
// and the notice about the line of the conversation with them. Without a `lookup` (the history can't be
// read) nobody gets a notice about conversations. Texts are not rendered here.
QList<Recipient> analysedRecipients(const QList<StoreContact> &people, const ContactsService &contacts,
    const QString &sender, const QSet<QString> &sent, const ConversationLookup &lookup);

// The part of that analysis the history has no say in, made from the cards alone (and the phone region
// their numbers are read in): each card's person in display order, with the number, the names and whether
// they can be texted at all. It is what a list read again with its cards unchanged can keep.
struct AnalysedCards
{
    QList<Recipient> people;
    // Where each card's person stands in `people`; of the people who can be texted, in the cards' order.
    QList<qsizetype> textable;
    // What the history may file each of those one's conversations under (MessagesDB::handles), in the
    // same order.
    QList<QList<QByteArray>> handles;
};
AnalysedCards analysedCards(const QList<StoreContact> &people, const ContactsService &contacts);
// The same for the rows of a spreadsheet list. Of two rows with the same identity (the number, or the
// identity column's value) the first is the person and the later one a duplicate that cannot be texted.
AnalysedCards analysedSheet(const SheetList &list);
// Renders one person's text; a person of a list with columns whose message needs a value they lack is
// not usable while it does, with the notice that names the placeholder. Returns whether `usable` changed.
bool renderRecipient(Recipient &r, const QStringList &versions, const QString &note, const PlaceholderColumns &columns);
// The rest of the analysis, the conversations asked in the cards' order. An analysis no one keeps is
// handed over (moved) and its people written in place.
QList<Recipient> withHistory(
    AnalysedCards analysed, const QString &sender, const QSet<QString> &sent, const ConversationLookup &lookup);

// Words again, against `sender`, the notices about the lines of the conversations `withHistory` found: a
// list read against one sending number is brought to another without reading it again. The rows, their
// order and who can be texted stay as they are. Returns whether any notice changed.
bool rewordLineNotices(QList<Recipient> &recipients, const QString &sender);

// Marks the people who asked not to be texted as not usable, with a notice that says so; `notice` words
// it. Returns whether anybody changed. People allowed again are not restored here: their analysis has to
// be made afresh.
bool markOptedOut(
    QList<Recipient> &recipients, const OptOutStore &optOuts, const std::function<QString(const OptOut &)> &notice);
