#include "RecipientLoad.h"

#include <ContactsLog.h>
#include <ContactsService.h>
#include <MessagesDB.h>
#include <Phone.h>
#include <QCollator>
#include <QSet>
#include <RunLog.h>
#include <algorithm>
#include <memory>

namespace {

const QString kNoPhone = QStringLiteral("No usable phone number.");
const QString kNoFirstName = QStringLiteral("No first name on the contact.");
const QString kDuplicate = QStringLiteral("Same number as another contact in this list.");
const QString kNewThread = QStringLiteral("New thread. Your iPhone uses their preferred line, or your default line.");

} // namespace

RecipientLoad::Lists RecipientLoad::readLists(ContactsService &contacts)
{
    Lists lists;
    try {
        lists.allContactsCount = contacts.allContacts().size();
    } catch (const ContactStoreError &e) {
        // The pseudo-list then shows 0; the groups' alert below tells of a store that cannot be read.
        qCWarning(lcContacts) << "counting all contacts:" << e.description();
    }
    try {
        lists.groups = contacts.groups();
    } catch (const ContactStoreError &e) {
        lists.groupsError = QStringLiteral("Couldn't read your Contacts groups: ") + e.description();
    }
    return lists;
}

RecipientLoad RecipientLoad::read(ContactsService &contacts, const QString &listID, const QString &sender,
    const QString &batch)
{
    RecipientLoad load;
    load.lists = readLists(contacts);

    QList<StoreContact> people;
    try {
        people = contacts.contacts(listID);
    } catch (const ContactStoreError &e) {
        load.peopleError = QStringLiteral("Couldn't read that list: ") + e.description();
        return load;
    }
    load.peopleRead = true;

    // Without the history the load goes on; the history's own check and its banner tell the user.
    std::unique_ptr<MessagesDB> db;
    try {
        db = std::make_unique<MessagesDB>();
    } catch (const DBError &e) {
        qCDebug(lcContacts) << "recipients without the history:" << e.description();
    }

    const QSet<QString> sent = sentPhones(batch);

    QSet<QString> seen;
    bool historyLocked = false;
    int failedLookups = 0;
    QList<Recipient> result;
    result.reserve(people.size());
    for (const StoreContact &c : std::as_const(people)) {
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
            if (db) {
                std::optional<ThreadInfo> thread;
                if (!historyLocked) {
                    try {
                        thread = db->thread(r.phone, c.emailAddresses);
                    } catch (const DBError &e) {
                        // One failed lookup reads as no conversation; the others are unaffected. A lock held
                        // by Messages would make every later lookup wait it out in turn, so the rest of this
                        // load reads as no conversation at once.
                        historyLocked = e.busy();
                        if (failedLookups++ == 0)
                            qCWarning(lcContacts) << "conversation lookup:" << e.description();
                    }
                }
                if (!thread) {
                    r.issue = kNewThread;
                } else {
                    r.thread = thread;
                    if (thread->line.startsWith(QLatin1Char('+')) && !sender.isEmpty()
                        && !sameLine(thread->line, sender))
                        r.issue = QStringLiteral("Your thread with them is on ") + displayPhone(thread->line)
                            + QStringLiteral(". Text them once by hand from ") + displayPhone(sender)
                            + QStringLiteral(" first.");
                }
            }
        }
        result.append(std::move(r));
    }

    if (failedLookups > 1)
        qCWarning(lcContacts) << failedLookups << "conversation lookups failed in this list";

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(),
        [&](const Recipient &a, const Recipient &b) { return collator.compare(a.name, b.name) < 0; });
    load.recipients = std::move(result);
    return load;
}
