#pragma once

#include <QDir>
#include <QString>

// Where the substitute keeps things under a home folder: the places Messages uses on a Mac.
class SimHome
{
public:
    explicit SimHome(const QString &home = QDir::homePath())
        : m_home(home)
    { }
    QString path() const { return m_home.path(); }
    QString history() const { return m_home.filePath(QStringLiteral("Library/Messages/chat.db")); }
    QString scenario() const { return m_home.filePath(QStringLiteral("Library/Messages/messages-sim.json")); }
    // The substitute's own bookkeeping of the settlements it owes, beside the history but not in it: the
    // history holds only what Messages would write.
    QString settlements() const
    {
        return m_home.filePath(QStringLiteral("Library/Messages/messages-sim-settlements.db"));
    }
    QString settlerLock() const
    {
        return m_home.filePath(QStringLiteral("Library/Messages/messages-sim-settler.lock"));
    }
    QString aliases() const { return m_home.filePath(QStringLiteral("Library/Preferences/com.apple.madrid.json")); }

private:
    QDir m_home;
};
