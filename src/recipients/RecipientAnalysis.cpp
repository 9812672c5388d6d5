#include "RecipientAnalysis.h"

#include <HistoryLine.h>
#include <MessagesDB.h>
#include <Phone.h>

#include <QCollator>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {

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
    QSet<QString> seen;
    seen.reserve(people.size());
    QList<Recipient> result;
    result.reserve(people.size());
    for (const StoreContact &c : people) {
        Recipient r;
        r.firstName = !c.givenName.isEmpty() ? c.givenName : c.nickname;
        QStringList nameParts;
        for (const QString &part : { c.givenName, c.familyName }) {
            if (!part.isEmpty())
                nameParts.append(part);
        }
        const QString fullName = nameParts.join(QLatin1Char(' '));
        const auto phone = contacts.bestPhone(c);
        if (phone) {
            r.phone = phone->number;
            r.phoneLabel = phone->label;
        }
        r.id = c.identifier;
        r.name = !fullName.isEmpty() ? fullName : !r.firstName.isEmpty() ? r.firstName : QStringLiteral("(no name)");
        r.company = c.organizationName.trimmed();

        if (!phone) {
            r.issue = kNoPhone;
            // A number with a digit missing or one too many is said so, rather than that there is none.
            for (const LabeledPhone &p : c.phoneNumbers) {
                if (const auto problem = phoneNumberProblem(p.number)) {
                    r.issue = *problem;
                    break;
                }
            }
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

    // Sorted as positions, then moved into place once: a person is a dozen texts, and a sort that moves
    // people around moves each of them many times.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<qsizetype> order(size_t(result.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return collator.compare(result[a].name, result[b].name) < 0; });
    AnalysedCards analysed;
    analysed.people.reserve(result.size());
    std::vector<qsizetype> position(size_t(result.size()));
    for (const qsizetype i : order) {
        position[size_t(i)] = analysed.people.size();
        analysed.people.append(std::move(result[i]));
    }
    for (qsizetype card = 0; card < qsizetype(position.size()); ++card) {
        const Recipient &r = analysed.people.at(position[size_t(card)]);
        if (r.usable) {
            analysed.textable.append(position[size_t(card)]);
            analysed.handles.append(MessagesDB::handles(r.phone, people.at(card).emailAddresses));
        }
    }
    return analysed;
}

QList<Recipient> withHistory(
    const AnalysedCards &analysed, const QString &sender, const QSet<QString> &sent, const ConversationLookup &lookup)
{
    QList<Recipient> result = analysed.people;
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
