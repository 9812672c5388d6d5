#pragma once

#include <QUuid>

// Fresh identifiers for the many things one reading makes at once (the lines of a run log), made only when
// one is asked for. The n-th is n scrambled under a key drawn fresh for the series, the way a counter-mode
// generator draws its numbers: the same place always gives the same identifier, and identifiers of other
// places and other series are as unlikely to meet it as freshUuid()'s are.
class FreshUuidSeries
{
public:
    FreshUuidSeries();
    QUuid at(quint64 n) const;
    // The place below `count` whose identifier this is, or -1: found from the identifier itself, not by
    // making every one.
    qint64 indexOf(const QUuid &id, quint64 count) const;

private:
    quint64 m_key[2];
};
