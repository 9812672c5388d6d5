#include "MacContactStore.h"

#include <SystemPhoneLabel.h>

#import <Contacts/Contacts.h>
#include <QFuture>
#include <QMutexLocker>
#include <QPromise>
#include <optional>
#include <qcoro/qcorofuture.h>

struct MacContactStore::Handle
{
    CNContactStore *store = [[CNContactStore alloc] init];
    // Never the note: reading it needs an entitlement of its own.
    NSArray<id<CNKeyDescriptor>> *keys = @[
        CNContactGivenNameKey, CNContactFamilyNameKey, CNContactNicknameKey, CNContactOrganizationNameKey,
        CNContactPhoneNumbersKey, CNContactEmailAddressesKey
    ];
};

namespace {

ContactStoreError storeError(NSError *error)
{
    return ContactStoreError(
        error ? QString::fromNSString(error.localizedDescription) : QStringLiteral("Contacts did not answer."));
}

StoreContact record(CNContact *contact)
{
    StoreContact out;
    out.identifier = QString::fromNSString(contact.identifier);
    out.givenName = QString::fromNSString(contact.givenName);
    out.familyName = QString::fromNSString(contact.familyName);
    out.nickname = QString::fromNSString(contact.nickname);
    out.organizationName = QString::fromNSString(contact.organizationName);
    for (CNLabeledValue<CNPhoneNumber *> *phone in contact.phoneNumbers) {
        LabeledPhone p;
        if (phone.label.length > 0) {
            const QString label = QString::fromNSString(phone.label);
            p.label = systemPhoneLabel(label).value_or(label);
        }
        p.number = QString::fromNSString(phone.value.stringValue);
        out.phoneNumbers.append(p);
    }
    for (CNLabeledValue<NSString *> *email in contact.emailAddresses)
        out.emailAddresses.append(QString::fromNSString(email.value));
    return out;
}

} // namespace

MacContactStore::MacContactStore()
    : m_handle(std::make_unique<Handle>())
{ }

MacContactStore::~MacContactStore() = default;

bool MacContactStore::isAuthorized() const
{
    return [CNContactStore authorizationStatusForEntityType:CNEntityTypeContacts] == CNAuthorizationStatusAuthorized;
}

QCoro::Task<bool> MacContactStore::requestAccess()
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    // The framework answers on a queue of its own; the promise carries the answer back to the waiting thread.
    [m_handle->store requestAccessForEntityType:CNEntityTypeContacts
                              completionHandler:^(BOOL granted, NSError *error) {
                                  promise->addResult(granted && error == nil);
                                  promise->finish();
                              }];
    const bool granted = co_await answer;
    co_return granted;
}

// Each read drains its own pool: the reads run on worker threads, whose pools would otherwise only drain when
// the thread ends. A failure is thrown once the pool is drained.
QList<StoreGroup> MacContactStore::groups()
{
    QMutexLocker locker(&m_lock);
    QList<StoreGroup> out;
    std::optional<ContactStoreError> failure;
    @autoreleasepool {
        NSError *error = nil;
        NSArray<CNGroup *> *groups = [m_handle->store groupsMatchingPredicate:nil error:&error];
        if (!groups)
            failure = storeError(error);
        for (CNGroup *group in groups)
            out.append(StoreGroup { QString::fromNSString(group.identifier), QString::fromNSString(group.name) });
    }
    if (failure)
        throw *failure;
    return out;
}

QList<StoreContact> MacContactStore::contactsInGroup(const QString &groupIdentifier)
{
    QMutexLocker locker(&m_lock);
    QList<StoreContact> out;
    std::optional<ContactStoreError> failure;
    @autoreleasepool {
        NSError *error = nil;
        NSPredicate *members = [CNContact predicateForContactsInGroupWithIdentifier:groupIdentifier.toNSString()];
        NSArray<CNContact *> *found = [m_handle->store unifiedContactsMatchingPredicate:members
                                                                            keysToFetch:m_handle->keys
                                                                                  error:&error];
        if (!found)
            failure = storeError(error);
        for (CNContact *contact in found)
            out.append(record(contact));
    }
    if (failure)
        throw *failure;
    return out;
}

QList<StoreContact> MacContactStore::allContacts()
{
    QMutexLocker locker(&m_lock);
    QList<StoreContact> out;
    QList<StoreContact> *sink = &out;
    std::optional<ContactStoreError> failure;
    @autoreleasepool {
        CNContactFetchRequest *request = [[CNContactFetchRequest alloc] initWithKeysToFetch:m_handle->keys];
        request.unifyResults = YES;
        NSError *error = nil;
        const BOOL read = [m_handle->store
            enumerateContactsWithFetchRequest:request
                                        error:&error
                                   usingBlock:^(CNContact *contact, BOOL *) { sink->append(record(contact)); }];
        if (!read)
            failure = storeError(error);
    }
    // Nothing gathered before a failure is returned.
    if (failure)
        throw *failure;
    return out;
}

QString MacContactStore::localizedStringForLabel(const QString &label) const
{
    @autoreleasepool {
        return QString::fromNSString([CNLabeledValue localizedStringForLabel:label.toNSString()]);
    }
}
