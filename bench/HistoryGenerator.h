#pragma once

#include "Population.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// Builds a Messages history of realistic shape: one-to-one chats with many of the address book's people
// and with strangers, some numbers on both iMessage and SMS, group chats, and conversation sizes that fall
// off steeply (a few threads of tens of thousands of messages, most of a handful), and the lines as real
// histories write them: the user's texts typed on the phone without a handle and with a "tel:" line, a few
// messages with no line at all. The schema is the one
// the Messages substitute writes (tables, columns, indexes); the rows go in through one transaction with
// prepared statements, ROWIDs rising with time as Messages assigns them.
class HistoryGenerator
{
public:
    struct Options
    {
        qint64 messages = 1000000;
        int handles = 3000;
        int groupChats = 120;
        QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(18, 0), QTimeZone::utc());
        quint64 seed = 11;
    };
    struct Summary
    {
        qint64 messages = 0;
        int handles = 0;
        int chats = 0;
        qint64 longestThread = 0;
        qint64 bytes = 0;
    };

    // The user's own lines: the number chosen for sending, a second line, an e-mail account.
    static const QStringList &lines();

    HistoryGenerator(const Population &population, int bookPeople, Options options);
    // Writes a fresh database at `path` (an existing one is replaced). Throws std::runtime_error.
    Summary write(const QString &path) const;

private:
    const Population &m_population;
    int m_bookPeople;
    Options m_options;
};
