#include "RecipientAnalysis.h"

#include <HistoryLine.h>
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

} // namespace

QList<Recipient> analysedRecipients(const QList<StoreContact> &people, const ContactsService &contacts,
    const QString &sender, const SentNumbers &sent, const ConversationLookup &lookup)
{
    QSet<QString> seen;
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
            r.usable = false;
        } else if (r.firstName.isEmpty()) {
            r.issue = kNoFirstName;
            r.usable = false;
        } else if (seen.contains(r.phone)) {
            r.issue = kDuplicate;
            r.usable = false;
        } else {
            seen.insert(r.phone);
            r.alreadySent = sent.contains(r.phone);
            if (lookup) {
                const std::optional<ThreadInfo> thread = lookup(r.phone, c.emailAddresses);
                if (!thread) {
                    r.issue = kNewThread;
                } else {
                    r.thread = thread;
                    if (HistoryLine::isOtherNumber(thread->line, sender))
                        r.issue = QStringLiteral("Your thread with them is on ") + displayPhone(thread->line)
                            + QStringLiteral(". Text them once by hand from ") + displayPhone(sender)
                            + QStringLiteral(" first.");
                }
            }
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
    QList<Recipient> sorted;
    sorted.reserve(result.size());
    for (const qsizetype i : order)
        sorted.append(std::move(result[i]));
    return sorted;
}

bool markOptedOut(QList<Recipient> &recipients, const OptOutStore &optOuts,
    const std::function<QString(const OptOut &)> &notice)
{
    bool changed = false;
    for (Recipient &r : recipients) {
        if (r.phone.isEmpty() || r.optedOut)
            continue;
        const std::optional<OptOut> o = optOuts.active(r.phone);
        if (!o)
            continue;
        r.optedOut = true;
        r.usable = false;
        r.alreadySent = false;
        r.issue = notice(*o);
        r.text.clear();
        changed = true;
    }
    return changed;
}
