#include "Phone.h"

#include <AppModel.h>
#include <HistoryLine.h>
#include <MessagesDB.h>
#include <QCollator>
#include <RunLog.h>
#include <algorithm>
#include <memory>

namespace {

const QString kNoPhone = QStringLiteral("No usable phone number.");
const QString kNoFirstName = QStringLiteral("No first name on the contact.");
const QString kDuplicate = QStringLiteral("Same number as another contact in this list.");
const QString kNewThread = QStringLiteral("New thread. Your iPhone uses their preferred line, or your default line.");

} // namespace

void AppModel::loadRecipients()
{
    if (!m_config.selectedGroupID)
        return;
    const QString listID = *m_config.selectedGroupID;
    setLoading(true);
    loadGroups();

    QList<StoreContact> people;
    try {
        people = m_contacts->contacts(listID);
    } catch (const ContactStoreError &e) {
        setAlert(QStringLiteral("Couldn't read that list: ") + e.description());
        setLoading(false);
        return;
    }

    // Without the history the load goes on; dbOK and its banner already tell the user.
    std::unique_ptr<MessagesDB> db;
    try {
        db = std::make_unique<MessagesDB>();
    } catch (const DBError &) { }
    const MessagesDB::Snapshot snapshot(db.get());

    const QString sender = m_config.senderNumber;
    m_loadedBatch = m_batchName;
    const QSet<QString> sent = sentPhones(m_batchName);

    QSet<QString> seen;
    bool historyLocked = false;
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
        const auto phone = m_contacts->bestPhone(c);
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
                        // by Messages would make every later lookup wait it out in turn, freezing the window
                        // for the whole list, so the rest of this load reads as no conversation at once.
                        historyLocked = e.busy();
                    }
                }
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

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(),
        [&](const Recipient &a, const Recipient &b) { return collator.compare(a.name, b.name) < 0; });
    setRecipients(result);
    refreshTexts(std::nullopt);

    QSet<QString> eligible;
    for (const Recipient &r : std::as_const(m_recipients)) {
        if (r.usable && !r.alreadySent)
            eligible.insert(r.id);
    }
    QSet<QString> picked;
    const auto stored = m_config.picks.constFind(listID);
    if (stored != m_config.picks.constEnd()) {
        for (const QString &id : *stored) {
            if (eligible.contains(id))
                picked.insert(id);
        }
    }
    m_suppressPickSave = true;
    setSelection(picked);
    m_suppressPickSave = false;

    if (!m_runner->isActive()) {
        m_runner->setBatch(m_batchName);
        m_runner->reconcile();
    }
    setLoading(false);
}
