#pragma once

#include "RecipientAnalysis.h"

#include <QList>
#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <StoreContact.h>
#include <memory>

class ContactsService;

// What the last read of a list made of its cards alone, the analysed people with their handles and texts,
// kept for the next read: a reload of an unchanged address book then asks only the history and the run log
// again.
// It is taken while the cards, the phone region their numbers were read in and the locale the names sort
// in are the same; the texts, while the message and the notes are too. Reads on several worker threads
// may ask at once.
class AnalysisCache
{
public:
    // The cards' part of the analysis of `people`, each textable person's text rendered from `versions`
    // and `notes`.
    AnalysedCards analysed(const QList<StoreContact> &people, const ContactsService &contacts,
        const QStringList &versions, const QMap<QString, QString> &notes);

private:
    struct Kept
    {
        QList<StoreContact> people;
        QString region;
        QLocale locale;
        QStringList versions;
        QMap<QString, QString> notes;
        AnalysedCards analysed;
    };

    QMutex m_mutex;
    std::shared_ptr<const Kept> m_kept;
};
