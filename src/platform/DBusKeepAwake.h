#pragma once

#include "KeepAwake.h"

#include <QHash>
#include <memory>

// Inhibits idle sleep through logind on the system bus (an "idle:sleep" block lock), or else through the
// desktop's screen saver on the session bus; with neither bus there it does nothing. Every bus call is
// asynchronous, so beginning or ending an activity never waits for a bus.
class DBusKeepAwake : public KeepAwake
{
public:
    DBusKeepAwake();
    ~DBusKeepAwake() override;
    DBusKeepAwake(const DBusKeepAwake &) = delete;
    DBusKeepAwake &operator=(const DBusKeepAwake &) = delete;

    quint64 beginActivity(quint64 options, const QString &reason) override;
    void endActivity(quint64 token) override;

    // Whether the lock of an activity has been granted by a bus (for tests and diagnostics).
    bool isHeld(quint64 token) const;

    struct Activity;

private:
    QHash<quint64, std::shared_ptr<Activity>> m_activities;
    quint64 m_next = 1;
};
