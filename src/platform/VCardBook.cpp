#include "VCardBook.h"

#include "ContactStore.h"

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

} // namespace

std::optional<QString> VCardBook::phoneLabel(const QStringList &types, const std::optional<QString> &abLabel)
{
    if (abLabel && !abLabel->trimmed().isEmpty()) {
        const QString text = abLabel->trimmed();
        struct Known
        {
            QLatin1String text;
            const QString &label;
        };
        static const Known known[] = {
            { QLatin1String("_$!<Mobile>!$_"), ContactStore::labelMobile },
            { QLatin1String("cell"), ContactStore::labelMobile },
            { QLatin1String("_$!<iPhone>!$_"), ContactStore::labelIPhone },
            { QLatin1String("iPhone"), ContactStore::labelIPhone },
            { QLatin1String("_$!<Main>!$_"), ContactStore::labelMain },
            { QLatin1String("main"), ContactStore::labelMain },
            { QLatin1String("_$!<Home>!$_"), ContactStore::labelHome },
            { QLatin1String("home"), ContactStore::labelHome },
            { QLatin1String("_$!<Work>!$_"), ContactStore::labelWork },
            { QLatin1String("work"), ContactStore::labelWork },
            { QLatin1String("_$!<HomeFAX>!$_"), ContactStore::labelHomeFax },
            { QLatin1String("_$!<WorkFAX>!$_"), ContactStore::labelWorkFax },
            { QLatin1String("_$!<Other>!$_"), ContactStore::labelOther },
        };
        for (const Known &k : known) {
            if (same(text, k.text))
                return k.label;
        }
        // Apple's other system labels (pager, other fax, …) show by their name.
        if (text.startsWith(QLatin1String("_$!<")) && text.endsWith(QLatin1String(">!$_")) && text.size() > 8)
            return text.mid(4, text.size() - 8);
        return text;
    }
    auto has = [&](QLatin1String t) {
        return std::any_of(types.begin(), types.end(), [&](const QString &x) { return same(x.trimmed(), t); });
    };
    // Apple writes an iPhone as type=IPHONE;type=CELL: the iPhone mark comes first.
    if (has(QLatin1String("IPHONE")))
        return ContactStore::labelIPhone;
    if (has(QLatin1String("CELL")) || has(QLatin1String("MOBILE")))
        return ContactStore::labelMobile;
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
    return std::nullopt;
}

bool VCardBook::isSystemCategory(const QString &name)
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1String("* ")))
        n.remove(0, 2);
    return same(n, QLatin1String("myContacts")) || same(n, QLatin1String("starred"));
}

QString VCardBook::categoryIdentifier(const QString &name)
{
    return QStringLiteral("category:") + name;
}

void VCardBook::addFile(const QString &fileName, const QList<VCardParser::Card> &cards)
{
    for (qsizetype i = 0; i < cards.size(); ++i)
        addCard(cards[i], fileName + QLatin1Char('#') + QString::number(i + 1));
}

VCardBook::Group &VCardBook::groupFor(const QString &identifier, const QString &name)
{
    auto it = m_groupIndex.constFind(identifier);
    if (it == m_groupIndex.constEnd()) {
        m_groups.append(Group { StoreGroup { identifier, name }, {}, {} });
        it = m_groupIndex.insert(identifier, int(m_groups.size() - 1));
    }
    Group &g = m_groups[*it];
    if (g.info.name.isEmpty())
        g.info.name = name;
    return g;
}

void VCardBook::addCard(const VCardParser::Card &card, const QString &fallbackIdentifier)
{
    const bool v21 = card.version.startsWith("2.");
    QString uid, abuid, kind, abKind, fn, nickname, org;
    std::optional<QStringList> n;
    bool showAsCompany = false;
    QHash<QByteArray, QString> labels;
    struct Tel
    {
        QByteArray group;
        QStringList types;
        QString number;
    };
    QList<Tel> tels;
    QStringList emails, memberRefs, categories;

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
            if (org.isEmpty())
                org = VCardParser::split(p.value, QLatin1Char(';')).first().trimmed();
        } else if (name == "TEL") {
            const QString number = telNumber(p.value);
            if (!number.isEmpty())
                tels.append({ p.group, p.types, number });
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

    const QString identifier = !uid.isEmpty() ? uid : !abuid.isEmpty() ? abuid : fallbackIdentifier;

    if (same(kind, QLatin1String("group")) || same(abKind, QLatin1String("group"))) {
        QString groupName = fn;
        if (groupName.isEmpty() && n) {
            QStringList parts;
            for (const QString &part : *n) {
                if (!part.trimmed().isEmpty())
                    parts.append(part.trimmed());
            }
            groupName = parts.join(QLatin1Char(' '));
        }
        groupFor(identifier, groupName).memberRefs.append(memberRefs);
        return;
    }

    StoreContact c;
    c.identifier = identifier;
    if (n) {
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
        merge(m_contacts[index], c);
    } else {
        index = int(m_contacts.size());
        m_contacts.append(c);
        m_contactIndex.insert(identifier, index);
    }
    for (const QString &ref : { identifier, uid, abuid }) {
        if (!ref.isEmpty() && !m_refIndex.contains(ref))
            m_refIndex.insert(ref, index);
    }
    for (const QString &category : categories)
        groupFor(categoryIdentifier(category), category).memberSet.insert(index);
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
    for (Group &g : m_groups) {
        for (const QString &ref : std::as_const(g.memberRefs)) {
            // Members that name nobody, or another group, are passed over.
            const auto it = m_refIndex.constFind(ref);
            if (it != m_refIndex.constEnd())
                g.memberSet.insert(*it);
        }
        QList<int> members(g.memberSet.begin(), g.memberSet.end());
        std::sort(members.begin(), members.end());
        m_members.insert(g.info.identifier, members);
    }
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
    QList<StoreContact> out;
    const auto it = m_members.constFind(groupIdentifier);
    if (it == m_members.constEnd())
        return out;
    out.reserve(it->size());
    for (const int i : *it)
        out.append(m_contacts[i]);
    return out;
}
