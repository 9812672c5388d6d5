/*
 * Records keep-awake requests without passing them on: each begin returns the running count as its
 * token, starting at 1, and ended tokens are listed.
 */
#pragma once

#include <KeepAwake.h>
#include <QList>

class CountingKeepAwake : public KeepAwake
{
public:
    quint64 beginActivity(quint64 options, const QString &reason) override
    {
        ++begun;
        lastOptions = options;
        lastReason = reason;
        return quint64(begun);
    }
    void endActivity(quint64 token) override { ended.append(token); }

    int begun = 0;
    QList<quint64> ended;
    quint64 lastOptions = 0;
    QString lastReason;
};
