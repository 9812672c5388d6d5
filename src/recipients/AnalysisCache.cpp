#include "AnalysisCache.h"

#include <PhoneRegion.h>
#include <Templates.h>

namespace {

// A field added to the cards would otherwise go uncompared, and a changed card would keep its old analysis.
static_assert(sizeof(StoreContact) == 5 * sizeof(QString) + sizeof(QList<LabeledPhone>) + sizeof(QStringList),
    "sameCards() compares every field of StoreContact");
static_assert(sizeof(LabeledPhone) == sizeof(std::optional<QString>) + sizeof(QString),
    "sameCards() compares every field of LabeledPhone");

bool sameCards(const QList<StoreContact> &a, const QList<StoreContact> &b)
{
    // The store hands out the list it keeps while its files are unchanged: then there is nothing to compare.
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const StoreContact &x = a.at(i);
        const StoreContact &y = b.at(i);
        if (x.identifier != y.identifier || x.givenName != y.givenName || x.familyName != y.familyName
            || x.nickname != y.nickname || x.organizationName != y.organizationName
            || x.emailAddresses != y.emailAddresses || x.phoneNumbers.size() != y.phoneNumbers.size())
            return false;
        for (qsizetype p = 0; p < x.phoneNumbers.size(); ++p) {
            if (x.phoneNumbers.at(p).label != y.phoneNumbers.at(p).label
                || x.phoneNumbers.at(p).number != y.phoneNumbers.at(p).number)
                return false;
        }
    }
    return true;
}

void render(AnalysedCards &analysed, const QStringList &versions, const QMap<QString, QString> &notes)
{
    for (const qsizetype at : std::as_const(analysed.textable)) {
        Recipient &r = analysed.people[at];
        r.text = renderText(versions, r.phone, r.firstName, notes.value(r.id));
    }
}

} // namespace

AnalysedCards AnalysisCache::analysed(const QList<StoreContact> &people, const ContactsService &contacts,
    const QStringList &versions, const QMap<QString, QString> &notes)
{
    const QString region = currentPhoneRegion().code;
    const QLocale locale;
    std::shared_ptr<const Kept> kept;
    {
        QMutexLocker lock(&m_mutex);
        kept = m_kept;
    }
    if (kept && kept->region == region && kept->locale == locale && sameCards(kept->people, people)) {
        if (kept->versions == versions && kept->notes == notes)
            return kept->analysed;
        auto again = std::make_shared<Kept>(*kept);
        again->versions = versions;
        again->notes = notes;
        render(again->analysed, versions, notes);
        QMutexLocker lock(&m_mutex);
        m_kept = again;
        return again->analysed;
    }

    auto made
        = std::make_shared<Kept>(Kept { people, region, locale, versions, notes, analysedCards(people, contacts) });
    render(made->analysed, versions, notes);
    // A region chosen while the numbers were read leaves some read in each: such an analysis is not kept.
    if (currentPhoneRegion().code != region)
        return made->analysed;
    QMutexLocker lock(&m_mutex);
    m_kept = made;
    return made->analysed;
}
