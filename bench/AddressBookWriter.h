#pragma once

#include "Population.h"

#include <QString>

// Writes the first `people` people of a population as the address book folder an exporting user leaves
// behind: one large Apple export (vCard 3.0, CRLF, groups as X-ADDRESSBOOKSERVER-KIND:group cards), one
// Google export (groups as CATEGORIES, with the system labels Google adds), and a few single cards saved
// one file each.
class AddressBookWriter
{
public:
    struct Summary
    {
        int cards = 0;
        int files = 0;
        int lists = 0;
        qint64 bytes = 0;
    };

    AddressBookWriter(const Population &population, int people, int lists, quint64 seed = 7);
    // Writes into `folder` (created; existing .vcf files are replaced). Throws std::runtime_error.
    Summary write(const QString &folder) const;

private:
    const Population &m_population;
    int m_people;
    int m_lists;
    quint64 m_seed;
};
