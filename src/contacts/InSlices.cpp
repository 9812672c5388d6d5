#include "InSlices.h"

#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <vector>

void inSlices(qsizetype count, qsizetype slice, const std::function<void(qsizetype from, qsizetype to)> &work)
{
    if (count <= 0)
        return;
    if (count <= slice) {
        work(0, count);
        return;
    }
    std::vector<qsizetype> starts;
    for (qsizetype from = 0; from < count; from += slice)
        starts.push_back(from);
    // On a pool of their own: the callers run on the shared pool themselves, and waiting there for slices
    // queued behind other such callers would never end where the pool has as few threads as callers.
    static QThreadPool pool;
    QtConcurrent::blockingMap(&pool, starts, [&](qsizetype from) { work(from, std::min(count, from + slice)); });
}
