#include <AliasNumbers.h>
#include <AppModel.h>
#include <Clock.h>
#include <MessagesDB.h>
#include <SendingNumbers.h>

void AppModel::refreshDB()
{
    QList<NumberInfo> candidates;
    try {
        // The reader lives only for this check; leaving the scope closes the connection.
        MessagesDB db;
        candidates = SendingNumbers::cached(db, m_env.clock->now(), MessagesDB::location());
    } catch (const DBError &e) {
        // A history that Messages holds locked for a moment is not a missing permission: showing the Full
        // Disk Access help for it would send the user hunting for a setting that is already on. The
        // state of the last check stands until the next one.
        if (e.busy())
            return;
        setDbOK(false);
        setDbError(e.description());
        setNumbers({});
        return;
    }
    setDbOK(true);
    setDbError(QString());
    setShowingFDAHelp(false);

    // Registered numbers are compared as written: one the history stores differently is offered twice.
    const QStringList registered = m_env.aliases ? aliasNumbers(*m_env.aliases) : QStringList();
    for (const QString &number : registered) {
        const bool known = std::any_of(
            candidates.cbegin(), candidates.cend(), [&](const NumberInfo &n) { return n.number == number; });
        if (!known)
            candidates.append(NumberInfo { number, 0 });
    }
    setNumbers(candidates);
    setNumbersCheckedAt(m_env.clock->now());
    if (m_config.senderNumber.isEmpty() && candidates.size() == 1) {
        AppConfig c = m_config;
        c.senderNumber = candidates.first().number;
        setConfig(c);
    }
}
