#include "RecipientAnalysis.h"

#include <HistoryLine.h>
#include <InSlices.h>
#include <MessagesDB.h>
#include <Phone.h>
#include <Templates.h>

#include <QCollator>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// People in display order: sorted by name as positions, then moved into place once (a person is a dozen
// texts, and a sort that moves people around moves each of them many times). `position` tells where each
// of `result`'s people went.
QList<Recipient> sortedByName(QList<Recipient> &result, std::vector<qsizetype> &position)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Each name's key made once: the sort compares every name many times.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(result.size()));
    for (const Recipient &r : std::as_const(result))
        keys.push_back(collator.sortKey(r.name));
    std::vector<qsizetype> order(size_t(result.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    QList<Recipient> sorted;
    sorted.reserve(result.size());
    position.assign(size_t(result.size()), 0);
    for (const qsizetype i : order) {
        position[size_t(i)] = sorted.size();
        sorted.append(std::move(result[i]));
    }
    return sorted;
}

const QString kNoPhone = QStringLiteral("No usable phone number.");
const QString kNoFirstName = QStringLiteral("No first name on the contact.");
const QString kDuplicate = QStringLiteral("Same number as another contact in this list.");
const QString kNewThread = QStringLiteral("New thread. Your iPhone uses their preferred line, or your default line.");

// The notice about a conversation's line, worded once per line: a list's conversations run on a handful
// of lines.
class LineNotices
{
public:
    explicit LineNotices(const QString &sender)
        : m_sender(sender)
    { }

    std::optional<QString> operator()(const QString &line)
    {
        for (const auto &[known, notice] : std::as_const(m_notices)) {
            if (known == line)
                return notice;
        }
        std::optional<QString> notice;
        if (HistoryLine::isOtherNumber(line, m_sender))
            notice = QStringLiteral("Your thread with them is on ") + displayPhone(line)
                + QStringLiteral(". Text them once by hand from ") + displayPhone(m_sender) + QStringLiteral(" first.");
        m_notices.append({ line, notice });
        return notice;
    }

private:
    QString m_sender;
    QList<std::pair<QString, std::optional<QString>>> m_notices;
};

} // namespace

AnalysedCards analysedCards(const QList<StoreContact> &people, const ContactsService &contacts)
{
    // Reading the numbers is most of the work, and each card's is read on its own.
    std::vector<std::optional<ContactsService::BestPhone>> phones(size_t(people.size()));
    std::vector<std::optional<QString>> problems(size_t(people.size()));
    inSlices(people.size(), 256, [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const StoreContact &c = people.at(i);
            phones[size_t(i)] = contacts.bestPhone(c);
            if (phones[size_t(i)])
                continue;
            // A number with a digit missing or one too many is said so, rather than that there is none.
            for (const LabeledPhone &p : c.phoneNumbers) {
                if ((problems[size_t(i)] = phoneNumberProblem(p.number)))
                    break;
            }
        }
    });

    QSet<QString> seen;
    seen.reserve(people.size());
    QList<Recipient> result;
    result.reserve(people.size());
    for (qsizetype card = 0; card < people.size(); ++card) {
        const StoreContact &c = people.at(card);
        Recipient r;
        r.firstName = !c.givenName.isEmpty() ? c.givenName : c.nickname;
        QStringList nameParts;
        for (const QString &part : { c.givenName, c.familyName }) {
            if (!part.isEmpty())
                nameParts.append(part);
        }
        const QString fullName = nameParts.join(QLatin1Char(' '));
        const std::optional<ContactsService::BestPhone> &phone = phones[size_t(card)];
        if (phone) {
            r.phone = phone->number;
            r.phoneLabel = phone->label;
        }
        r.id = c.identifier;
        r.name = !fullName.isEmpty() ? fullName : !r.firstName.isEmpty() ? r.firstName : QStringLiteral("(no name)");
        r.company = c.organizationName.trimmed();

        if (!phone) {
            r.issue = problems[size_t(card)].value_or(kNoPhone);
            r.usable = false;
        } else if (r.firstName.isEmpty()) {
            r.issue = kNoFirstName;
            r.usable = false;
        } else if (seen.contains(r.phone)) {
            r.issue = kDuplicate;
            r.usable = false;
        } else {
            seen.insert(r.phone);
        }
        result.append(std::move(r));
    }

    AnalysedCards analysed;
    std::vector<qsizetype> position;
    analysed.people = sortedByName(result, position);
    for (qsizetype card = 0; card < qsizetype(position.size()); ++card) {
        const Recipient &r = analysed.people.at(position[size_t(card)]);
        if (r.usable) {
            analysed.textable.append(position[size_t(card)]);
            analysed.handles.append(MessagesDB::handles(r.phone, people.at(card).emailAddresses));
        }
    }
    return analysed;
}

AnalysedCards analysedSheet(const SheetList &list)
{
    // Each row's key, and each usable row's number.
    QHash<QString, int> firstRow;
    firstRow.reserve(2 * list.people.size());
    const QString identity = list.roles.identity >= 0 ? list.columns.value(list.roles.identity) : QString();
    QList<Recipient> result;
    result.reserve(list.people.size());
    for (const SheetPerson &p : list.people) {
        Recipient r;
        r.id = p.identifier;
        r.name = p.name;
        r.firstName = p.firstName;
        r.phone = p.phone;
        r.fields = p.values;
        if (!p.issue.isEmpty()) {
            r.issue = p.issue;
            r.usable = false;
        } else if (const auto first = firstRow.constFind(p.key); first != firstRow.constEnd()) {
            const bool sameNumber = p.key == p.phone;
            r.issue = (sameNumber ? QStringLiteral("Same number as row ")
                                  : QStringLiteral("Same ") + identity + QStringLiteral(" as row "))
                + QString::number(*first) + QStringLiteral(" of this list.");
            r.usable = false;
            // Two people with one identity would be one row of the people list.
            r.id += QLatin1Char('#') + QString::number(p.row);
        } else {
            firstRow.insert(p.key, p.row);
        }
        if (r.usable) {
            // One number under two identities is still one person to text.
            const auto other = firstRow.constFind(QLatin1Char('\x01') + r.phone);
            if (identity.isEmpty() || other == firstRow.constEnd()) {
                firstRow.insert(QLatin1Char('\x01') + r.phone, p.row);
            } else {
                r.issue = QStringLiteral("Same number as row ") + QString::number(*other)
                    + QStringLiteral(" of this list.");
                r.usable = false;
            }
        }
        result.append(std::move(r));
    }
    AnalysedCards analysed;
    std::vector<qsizetype> position;
    analysed.people = sortedByName(result, position);
    for (qsizetype row = 0; row < qsizetype(position.size()); ++row) {
        const Recipient &r = analysed.people.at(position[size_t(row)]);
        if (r.usable) {
            analysed.textable.append(position[size_t(row)]);
            analysed.handles.append(MessagesDB::handles(r.phone, {}));
        }
    }
    return analysed;
}

bool renderRecipient(Recipient &r, const QStringList &versions, const QString &note, const PlaceholderColumns &columns)
{
    const bool wasUsable = r.usable;
    if (r.optedOut || (!r.usable && r.missingValue.isEmpty())) {
        r.text.clear();
        return false;
    }
    const RenderedText t = renderText(versions, r.phone, r.firstName, note, columns, r.fields);
    if (t.missing.isEmpty()) {
        if (!r.missingValue.isEmpty()) {
            r.issue = r.heldIssue;
            r.heldIssue.reset();
            r.missingValue.clear();
            r.usable = true;
        }
        r.text = t.text;
    } else {
        if (r.missingValue.isEmpty())
            r.heldIssue = r.issue;
        r.missingValue = t.missing;
        r.issue = QStringLiteral("No value for ") + t.missing + QLatin1Char('.');
        r.usable = false;
        r.text.clear();
    }
    return r.usable != wasUsable;
}

QList<Recipient> withHistory(
    AnalysedCards analysed, const QString &sender, const QSet<QString> &sent, const ConversationLookup &lookup)
{
    QList<Recipient> result = std::move(analysed.people);
    LineNotices noticeFor(sender);
    // The run log's marks first, while the people just copied are still at hand: the lookups between them
    // would push them out of the caches again.
    for (const qsizetype at : analysed.textable) {
        Recipient &r = result[at];
        r.alreadySent = sent.contains(r.phone);
    }
    if (!lookup)
        return result;
    for (qsizetype i = 0; i < analysed.textable.size(); ++i) {
        Recipient &r = result[analysed.textable.at(i)];
        const std::optional<ThreadInfo> thread = lookup(analysed.handles.at(i));
        if (!thread) {
            r.issue = kNewThread;
        } else {
            r.thread = thread;
            r.issue = noticeFor(thread->line);
        }
    }
    return result;
}

QList<Recipient> analysedRecipients(const QList<StoreContact> &people, const ContactsService &contacts,
    const QString &sender, const QSet<QString> &sent, const ConversationLookup &lookup)
{
    return withHistory(analysedCards(people, contacts), sender, sent, lookup);
}

bool rewordLineNotices(QList<Recipient> &recipients, const QString &sender)
{
    LineNotices noticeFor(sender);
    bool changed = false;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        // Read without writing: a list shared with the load that made it is copied only for a change.
        const Recipient &person = std::as_const(recipients).at(i);
        if (!person.thread || person.optedOut)
            continue;
        std::optional<QString> notice = noticeFor(person.thread->line);
        if (notice == person.issue)
            continue;
        recipients[i].issue = std::move(notice);
        changed = true;
    }
    return changed;
}

bool markOptedOut(
    QList<Recipient> &recipients, const OptOutStore &optOuts, const std::function<QString(const OptOut &)> &notice)
{
    bool changed = false;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        // Read without writing: a list shared with the load that made it is copied only for a change.
        const Recipient &person = std::as_const(recipients).at(i);
        if (person.phone.isEmpty() || person.optedOut)
            continue;
        const std::optional<OptOut> o = optOuts.active(person.phone);
        if (!o)
            continue;
        Recipient &r = recipients[i];
        r.optedOut = true;
        r.usable = false;
        r.alreadySent = false;
        r.issue = notice(*o);
        r.text.clear();
        changed = true;
    }
    return changed;
}
