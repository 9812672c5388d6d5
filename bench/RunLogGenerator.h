#pragma once

#include "Population.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Writes a run log as the sending engine leaves it after many runs under one run name: one line per text
// handed to Messages, mostly "sent", some "sent_unverified" and "failed", details with commas and quotes.
class RunLogGenerator
{
public:
    RunLogGenerator(const Population &population, int bookPeople, quint64 seed = 5);
    // Writes `entries` lines for `batch` into the logs folder `logsFolder`; returns the file. Throws
    // std::runtime_error.
    QString write(const QString &logsFolder, const QString &runName, int entries,
        const QDateTime &start = QDateTime(QDate(2025, 2, 1), QTime(10, 0), QTimeZone::utc())) const;

private:
    const Population &m_population;
    int m_bookPeople;
    quint64 m_seed;
};
