// The address book reads whatever .vcf files the user drops into its folder. No file crashes it; reading in
// chunks gives the same cards as reading at once; the book built from the cards gives every person one
// identifier of their own and lists only known people as group members.
#include "FuzzCheck.h"

#include <QBuffer>
#include <QByteArray>
#include <QSet>
#include <VCardBook.h>
#include <VCardParser.h>
#include <cstdint>

namespace {

bool sameCards(const QList<VCardParser::Card> &a, const QList<VCardParser::Card> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].version != b[i].version || a[i].properties.size() != b[i].properties.size())
            return false;
        for (qsizetype j = 0; j < a[i].properties.size(); ++j) {
            const VCardParser::Property &p = a[i].properties[j];
            const VCardParser::Property &q = b[i].properties[j];
            if (p.group != q.group || p.name != q.name || p.types != q.types || p.value != q.value)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<VCardParser::Card> cards = VCardParser::parse(QByteArrayView(bytes));

    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    FUZZ_CHECK(sameCards(cards, VCardParser::parse(device)));

    for (const VCardParser::Card &card : cards) {
        FUZZ_CHECK(card.properties.size() <= VCardParser::maxProperties);
        for (const VCardParser::Property &p : card.properties) {
            VCardParser::split(p.value, QLatin1Char(';'));
            VCardParser::split(p.value, QLatin1Char(','));
            VCardParser::unescape(p.value);
        }
    }

    // The same file twice: cards with one identifier in two files are one person.
    VCardBook book;
    book.addFile(QStringLiteral("a.vcf"), cards);
    book.addFile(QStringLiteral("b.vcf"), cards);
    book.resolve();
    QSet<QString> ids;
    for (const StoreContact &c : book.contacts()) {
        FUZZ_CHECK(!c.identifier.isEmpty());
        FUZZ_CHECK(!ids.contains(c.identifier));
        ids.insert(c.identifier);
    }
    QSet<QString> groupIds;
    for (const StoreGroup &g : book.groups()) {
        FUZZ_CHECK(!g.identifier.isEmpty());
        FUZZ_CHECK(!groupIds.contains(g.identifier));
        groupIds.insert(g.identifier);
        for (const StoreContact &m : book.members(g.identifier))
            FUZZ_CHECK(ids.contains(m.identifier));
    }
    return 0;
}
