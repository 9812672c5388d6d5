/*
 * Builds people and groups out of parsed vCards. Collections are registered first with
 * addCollection(), whose result addFile() takes; addFile() then turns each card into a contact or
 * a group. Contacts and groups are appended to lists and referred to by position, so those
 * positions must not shift while files are added. Group members named by UID wait as text until
 * resolve(), because the card they name may come in a later file. Call resolve() after the last
 * file: members() answers from what it prepared.
 */
#include "VCardBook.h"

#include <ContactStore.h>
#include <SystemPhoneLabel.h>

#include <QCryptographicHash>
#include <algorithm>

namespace {

QString stripUrn(QString ref)
{
    ref = ref.trimmed();
    if (ref.startsWith(QLatin1String("urn:uuid:"), Qt::CaseInsensitive))
        ref.remove(0, 9);
    return ref;
}

bool same(const QString &a, QLatin1String b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// 4.0 writes numbers and addresses as URIs: tel:+1-555-0100;ext=2, mailto:ann@example.com.
QString telNumber(QString value)
{
    value = VCardParser::unescape(value).trimmed();
    // The parameters are cut off only after a tel: prefix, so tel:+1-555-0100;ext=2 gives
    // +1-555-0100, while a plain value keeps whatever follows a semicolon.
    if (value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        value.remove(0, 4);
        const qsizetype semi = value.indexOf(QLatin1Char(';'));
        if (semi >= 0)
            value.truncate(semi);
    }
    return value.trimmed();
}

QString emailAddress(QString value)
{
    value = VCardParser::unescape(value).trimmed();
    if (value.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        value.remove(0, 7);
    return value.trimmed();
}

// UUIDs, and so the UIDs that MEMBER lines name, are the same in any letter case.
QString refKey(const QString &ref)
{
    return ref.toLower();
}

// What stays of a name part when exporters differ only in spacing, letter case and how accents are encoded.
QString normalised(const QString &text)
{
    return text.simplified().toCaseFolded().normalized(QString::NormalizationForm_C);
}

QString digitsOf(const QString &number)
{
    // Only ASCII digits count, so +1 (555) 0100 and 1-555-0100 both give 15550100 and a change of
    // punctuation leaves a derived identifier alone.
    QString out;
    for (const QChar c : number) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

bool allEmpty(const QStringList &parts)
{
    return std::all_of(parts.begin(), parts.end(), [](const QString &p) { return p.trimmed().isEmpty(); });
}

const QString kEmptyTel = QStringLiteral("A TEL property without a number was skipped.");
const QString kMemberNobody = QStringLiteral("A group member that names no card in the address book was skipped.");
const QString kMemberGroup = QStringLiteral("A group member that names a group was skipped.");

} // namespace

std::optional<QString> VCardBook::phoneLabel(const QStringList &types, const std::optional<QString> &abLabel)
{
    // A label the user sees in Apple's address book wins over the TYPE values; a blank one counts
    // as absent and the types decide.
    if (abLabel && !abLabel->trimmed().isEmpty()) {
        const QString text = abLabel->trimmed();
        if (const auto system = systemPhoneLabel(text))
            return system;
        // Apple's other system labels (pager, other fax, …) show by their name.
        if (text.startsWith(QLatin1String("_$!<")) && text.endsWith(QLatin1String(">!$_")) && text.size() > 8)
            return text.mid(4, text.size() - 8);
        // Anything else is a label of the user's own and is shown as written.
        return text;
    }
    auto has = [&](QLatin1String t) {
        return std::any_of(types.begin(), types.end(), [&](const QString &x) { return same(x.trimmed(), t); });
    };
    // Apple writes an iPhone as type=IPHONE;type=CELL: the iPhone mark comes first.
    if (has(QLatin1String("IPHONE")))
        return ContactStore::labelIPhone;
    // Tested before HOME and WORK, so a number typed CELL and WORK is labelled mobile.
    if (has(QLatin1String("CELL")) || has(QLatin1String("MOBILE")))
        return ContactStore::labelMobile;
    // Fax also comes before the plain places: with HOME tested first, a number typed HOME and FAX
    // would pass for a home phone.
    if (has(QLatin1String("FAX"))) {
        if (has(QLatin1String("HOME")))
            return ContactStore::labelHomeFax;
        if (has(QLatin1String("WORK")))
            return ContactStore::labelWorkFax;
        return QStringLiteral("other fax");
    }
    if (has(QLatin1String("MAIN")))
        return ContactStore::labelMain;
    if (has(QLatin1String("HOME")))
        return ContactStore::labelHome;
    if (has(QLatin1String("WORK")))
        return ContactStore::labelWork;
    if (has(QLatin1String("PAGER")))
        return QStringLiteral("pager");
    if (has(QLatin1String("OTHER")))
        return ContactStore::labelOther;
    // Android writes its custom labels as X-<label>.
    for (const QString &t : types) {
        if (t.startsWith(QLatin1String("X-"), Qt::CaseInsensitive) && t.size() > 2)
            return t.mid(2);
    }
    // Nothing here means unlabelled, which is also the outcome for types such as VOICE that no
    // test above knows.
    return std::nullopt;
}

bool VCardBook::isSystemCategory(const QString &name)
{
    // Both spellings are caught: "* myContacts" loses its first two characters and then compares
    // like "myContacts".
    QString n = name.trimmed();
    if (n.startsWith(QLatin1String("* ")))
        n.remove(0, 2);
    return same(n, QLatin1String("myContacts")) || same(n, QLatin1String("starred"));
}

QString VCardBook::categoryIdentifier(const QString &name)
{
    // The prefix keeps a category apart from a group card or collection of the same name, as all
    // of them share one index.
    return QStringLiteral("category:") + name;
}

int VCardBook::addCollection(const QString &identifier, const QString &name)
{
    // Creates the group at once, so a collection is listed even when no card ends up in it. The
    // number returned is a place in m_collections, not in m_groups.
    groupFor(identifier, name);
    m_collections.append(m_groupIndex.value(identifier));
    return int(m_collections.size() - 1);
}

void VCardBook::addFile(
    const QString &file, const QList<VCardParser::Card> &cards, int collection, const QString &formerName)
{
    for (qsizetype i = 0; i < cards.size(); ++i) {
        bool derived = false;
        const QString identifier = addCard(cards[i], file, collection, derived);
        // A former identifier was the file's name and the card's place in it, counted from 1: the
        // third card of a file known as "book" was "book#3". Cards with a UID are left out, since
        // their identifier is not derived.
        if (!formerName.isEmpty() && derived)
            m_former.insert(formerName + QLatin1Char('#') + QString::number(i + 1), identifier);
    }
}

void VCardBook::skip(const QString &file, qsizetype line, const QString &reason)
{
    // Repeats of one reason in one file share an entry: three empty TEL lines give a count of 3,
    // with the line of the first card concerned.
    for (Skipped &s : m_skipped) {
        if (s.file == file && s.reason == reason) {
            ++s.count;
            return;
        }
    }
    m_skipped.append({ file, line, reason, 1 });
}

QString VCardBook::derivedIdentifier(const QString &kind, const QStringList &parts)
{
    // The separator keeps the parts' borders in the hash: without it "ab", "c" and "a", "bc" would
    // give the same identifier.
    const QByteArray key = (kind + QChar(0x1f) + parts.join(QChar(0x1f))).toUtf8();
    const QString base = QStringLiteral("card:")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20));
    // Cards alike in every hashed part still get identifiers of their own: the first has the bare
    // hash, the second ends in -2, the third in -3. Which card gets which depends on the order the
    // cards are added in.
    const int seen = m_derivedCount.value(base, 0);
    m_derivedCount.insert(base, seen + 1);
    return seen == 0 ? base : base + QLatin1Char('-') + QString::number(seen + 1);
}

VCardBook::Group &VCardBook::groupFor(const QString &identifier, const QString &name)
{
    // The reference returned points into m_groups, so use it before the next call: a new group may
    // move the list's storage.
    auto it = m_groupIndex.constFind(identifier);
    if (it == m_groupIndex.constEnd()) {
        m_groups.append(Group { StoreGroup { identifier, name }, {}, {} });
        it = m_groupIndex.insert(identifier, int(m_groups.size() - 1));
    }
    Group &g = m_groups[*it];
    // A group first met without a name takes the first name that a later mention brings.
    if (g.info.name.isEmpty())
        g.info.name = name;
    return g;
}

QString VCardBook::addCard(const VCardParser::Card &card, const QString &file, int collection, bool &derived)
{
    const bool v21 = card.version.startsWith("2.");
    QString uid, abuid, kind, abKind, fn, nickname, org, orgValue;
    std::optional<QStringList> n;
    bool showAsCompany = false;
    // Labels are gathered by property group and matched after the loop, because item1.X-ABLabel
    // may stand before or after the item1.TEL it belongs to.
    QHash<QByteArray, QString> labels;
    struct Tel
    {
        QByteArray group;
        QStringList types;
        QString number;
    };
    QList<Tel> tels;
    QStringList emails, memberRefs, categories;

    // For the names and UIDs the first usable value wins, so a repeated property does not replace
    // it; numbers, addresses, members and categories add up.
    for (const VCardParser::Property &p : card.properties) {
        const QByteArray &name = p.name;
        if (name == "UID") {
            if (uid.isEmpty())
                uid = stripUrn(VCardParser::unescape(p.value));
        } else if (name == "X-ABUID") {
            if (abuid.isEmpty())
                abuid = VCardParser::unescape(p.value).trimmed();
        } else if (name == "KIND") {
            kind = p.value.trimmed();
        } else if (name == "X-ADDRESSBOOKSERVER-KIND") {
            abKind = p.value.trimmed();
        } else if (name == "FN") {
            if (fn.isEmpty())
                fn = VCardParser::unescape(p.value).trimmed();
        } else if (name == "N") {
            if (!n)
                n = VCardParser::split(p.value, QLatin1Char(';'));
        } else if (name == "NICKNAME") {
            // 2.1 does not escape commas, so its value is one name; later versions list names.
            if (nickname.isEmpty())
                nickname
                    = (v21 ? VCardParser::unescape(p.value) : VCardParser::split(p.value, QLatin1Char(',')).first())
                          .trimmed();
        } else if (name == "ORG") {
            if (orgValue.isEmpty()) {
                // The raw value is kept beside the company name: the contact shows the first
                // component alone, while a derived identifier takes in the departments too.
                orgValue = p.value;
                org = VCardParser::split(p.value, QLatin1Char(';')).first().trimmed();
            }
        } else if (name == "TEL") {
            const QString number = telNumber(p.value);
            if (!number.isEmpty())
                tels.append({ p.group, p.types, number });
            else
                skip(file, card.line, kEmptyTel);
        } else if (name == "EMAIL") {
            const QString address = emailAddress(p.value);
            if (!address.isEmpty() && !emails.contains(address))
                emails.append(address);
        } else if (name == "X-ABLABEL") {
            if (!p.group.isEmpty() && !labels.contains(p.group))
                labels.insert(p.group, VCardParser::unescape(p.value).trimmed());
        } else if (name == "MEMBER" || name == "X-ADDRESSBOOKSERVER-MEMBER") {
            const QString ref = stripUrn(VCardParser::unescape(p.value));
            if (!ref.isEmpty())
                memberRefs.append(ref);
        } else if (name == "CATEGORIES") {
            for (const QString &c : VCardParser::split(p.value, QLatin1Char(','))) {
                const QString category = c.trimmed();
                if (!category.isEmpty() && !isSystemCategory(category) && !categories.contains(category))
                    categories.append(category);
            }
        } else if (name == "X-ABSHOWAS") {
            showAsCompany = same(p.value.trimmed(), QLatin1String("COMPANY"));
        }
    }

    // Chat apps share cards as N:;;;; with the name in FN alone.
    if (n && allEmpty(*n))
        n.reset();
    // Either property marks a group, the standard KIND or Apple's own.
    const bool isGroup = same(kind, QLatin1String("group")) || same(abKind, QLatin1String("group"));

    QString identifier = !uid.isEmpty() ? uid : abuid;
    derived = identifier.isEmpty();
    // Without a UID the identifier comes from the card's content: name, organisation and first
    // number or address. It survives a reordered file, but changes when one of those does.
    if (derived) {
        QStringList parts;
        if (n) {
            // Always five parts, so "Doe;Ann" and "Doe;Ann;;;" come out alike.
            for (int i = 0; i < 5; ++i)
                parts.append(normalised(n->value(i)));
        } else {
            parts.append(normalised(fn));
        }
        QStringList orgParts;
        for (const QString &o : VCardParser::split(orgValue, QLatin1Char(';')))
            orgParts.append(normalised(o));
        // Trailing empty units are dropped, so "Acme;" and "Acme" count as the same organisation.
        while (!orgParts.isEmpty() && orgParts.last().isEmpty())
            orgParts.removeLast();
        parts.append(orgParts.join(QLatin1Char(';')));
        QString reach;
        for (const Tel &t : std::as_const(tels)) {
            // The first number with a digit in it decides; one without digits leaves this empty
            // and the next is tried. An email address serves only when no number does.
            reach = digitsOf(t.number);
            if (!reach.isEmpty()) {
                reach.prepend(QLatin1String("tel:"));
                break;
            }
        }
        if (reach.isEmpty() && !emails.isEmpty())
            reach = QStringLiteral("email:") + emails.first().toCaseFolded();
        parts.append(reach);
        identifier = derivedIdentifier(isGroup ? QStringLiteral("group") : QStringLiteral("person"), parts);
    }

    if (isGroup) {
        QString groupName = fn;
        // A group card without FN is named from the filled parts of N: "Team;North;;;" becomes
        // "Team North".
        if (groupName.isEmpty() && n) {
            QStringList parts;
            for (const QString &part : *n) {
                if (!part.trimmed().isEmpty())
                    parts.append(part.trimmed());
            }
            groupName = parts.join(QLatin1Char(' '));
        }
        Group &g = groupFor(identifier, groupName);
        // Only noted here, with the place to report, since the member's card may not have been
        // read yet.
        for (const QString &ref : std::as_const(memberRefs))
            g.memberRefs.append({ ref, file, card.line });
        // A group card leaves before the contact indexes are touched. That is how resolve() can
        // tell a member naming a group from one naming a person.
        return identifier;
    }

    StoreContact c;
    c.identifier = identifier;
    if (n) {
        // N puts the family name first: "Doe;Ann;;;" is Ann Doe.
        c.familyName = n->value(0).trimmed();
        c.givenName = n->value(1).trimmed();
    } else if (!fn.isEmpty() && !showAsCompany && !same(kind, QLatin1String("org")) && fn != org) {
        // A card with a formatted name only: its first word is taken as the given name.
        const qsizetype space = fn.indexOf(QLatin1Char(' '));
        c.givenName = space < 0 ? fn : fn.left(space);
        c.familyName = space < 0 ? QString() : fn.mid(space + 1).trimmed();
    }
    c.nickname = nickname;
    c.organizationName = org;
    for (const Tel &t : tels) {
        std::optional<QString> abLabel;
        if (!t.group.isEmpty() && labels.contains(t.group))
            abLabel = labels.value(t.group);
        c.phoneNumbers.append({ phoneLabel(t.types, abLabel), t.number });
    }
    c.emailAddresses = emails;

    int index;
    const auto existing = m_contactIndex.constFind(identifier);
    if (existing != m_contactIndex.constEnd()) {
        index = *existing;
        // The card read first keeps its values; this one fills gaps and adds numbers and
        // addresses.
        merge(m_contacts[index], c);
        const Origin &first = m_origins[index];
        skip(file, card.line,
            QStringLiteral("A card with the same UID as the card at line %1 of %2 was read as the same person.")
                .arg(first.line)
                .arg(first.file));
    } else {
        index = int(m_contacts.size());
        m_contacts.append(c);
        m_origins.append({ file, card.line });
        m_contactIndex.insert(identifier, index);
    }
    // MEMBER lines may use either UID of a card, so both lead to this contact. A reference already
    // claimed by an earlier card stays with that card.
    for (const QString &ref : { identifier, uid, abuid }) {
        if (!ref.isEmpty() && !m_refIndex.contains(refKey(ref)))
            m_refIndex.insert(refKey(ref), index);
    }
    for (const QString &category : categories)
        groupFor(categoryIdentifier(category), category).memberSet.insert(index);
    // A collection outside the known range, such as -1, puts the card in no collection.
    if (collection >= 0 && collection < m_collections.size())
        m_groups[m_collections[collection]].memberSet.insert(index);
    return identifier;
}

void VCardBook::merge(StoreContact &into, const StoreContact &from)
{
    auto fill = [](QString &a, const QString &b) {
        if (a.isEmpty())
            a = b;
    };
    fill(into.givenName, from.givenName);
    fill(into.familyName, from.familyName);
    fill(into.nickname, from.nickname);
    fill(into.organizationName, from.organizationName);
    for (const LabeledPhone &p : from.phoneNumbers) {
        // Number and label must both match as text, so the same number under another label, or
        // written with other spacing, is added as well.
        const bool known = std::any_of(into.phoneNumbers.begin(), into.phoneNumbers.end(),
            [&](const LabeledPhone &q) { return q.number == p.number && q.label == p.label; });
        if (!known)
            into.phoneNumbers.append(p);
    }
    for (const QString &e : from.emailAddresses) {
        if (!into.emailAddresses.contains(e))
            into.emailAddresses.append(e);
    }
}

void VCardBook::resolve()
{
    m_members.clear();
    // Lower-cased like the references, and used only to choose which reason is reported for a
    // member that finds no contact.
    QSet<QString> groupKeys;
    for (const Group &g : std::as_const(m_groups))
        groupKeys.insert(refKey(g.info.identifier));
    for (Group &g : m_groups) {
        for (const MemberRef &member : std::as_const(g.memberRefs)) {
            // Members that name nobody, or another group, are passed over.
            const auto it = m_refIndex.constFind(refKey(member.ref));
            if (it != m_refIndex.constEnd())
                g.memberSet.insert(*it);
            else
                skip(member.file, member.line, groupKeys.contains(refKey(member.ref)) ? kMemberGroup : kMemberNobody);
        }
        // A set has no dependable order; sorting the positions lists members in the order their
        // cards were first read.
        QList<int> indexes(g.memberSet.begin(), g.memberSet.end());
        std::sort(indexes.begin(), indexes.end());
        // Made once: every listing of the groups counts each one's members, and every read of a group
        // takes them.
        QList<StoreContact> members;
        members.reserve(indexes.size());
        // Members are copies of the contacts as they stand now, so a card merged in afterwards
        // would not show in them.
        for (const int i : std::as_const(indexes))
            members.append(m_contacts[i]);
        m_members.insert(g.info.identifier, members);
    }
    // A UID written like a former identifier keeps its own meaning.
    m_former.removeIf([&](const QHash<QString, QString>::iterator it) {
        return m_contactIndex.contains(it.key()) || m_groupIndex.contains(it.key());
    });
}

QList<StoreGroup> VCardBook::groups() const
{
    QList<StoreGroup> out;
    out.reserve(m_groups.size());
    for (const Group &g : m_groups)
        out.append(g.info);
    return out;
}

QList<StoreContact> VCardBook::members(const QString &groupIdentifier) const
{
    // An unknown identifier gives an empty list, as does a call before resolve().
    return m_members.value(groupIdentifier);
}
