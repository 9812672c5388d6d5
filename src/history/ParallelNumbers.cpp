#include "ParallelNumbers.h"

#include "HistoryTime.h"
#include "MessagesDB.h"

#include <algorithm>
#include <exception>
#include <map>
#include <thread>
#include <vector>

namespace {

struct Part
{
    qint64 count = 0;
    bool recentlyUsed = false; // the user sent on the line since the cutoff
};

} // namespace

QList<NumberInfo> numbersReadInParallel(
    const QString &path, const QDateTime &now, int readers, qint64 messagesPerReader)
{
    const qint64 cutoff = HistoryTime::fromDateTime(now) - 7776000000000000LL;
    qint64 last = 0;
    {
        MessagesDB db(path);
        const QList<MessagesDB::Row> rows = db.query(QStringLiteral("SELECT MAX(ROWID) FROM message"));
        if (!rows.isEmpty() && !rows.first().isEmpty()) {
            if (const qint64 *max = std::get_if<qint64>(&rows.first().first()))
                last = *max;
        }
    }
    const int parts = int(std::clamp<qint64>(last / std::max<qint64>(1, messagesPerReader), 1, std::max(1, readers)));

    // The per-range form of numbers()' question: its HAVING condition is asked of each range, since the
    // latest send of all is at or after the cutoff exactly when that of some range is.
    const QString sql = QStringLiteral("SELECT destination_caller_id, COUNT(*),\n"
                                       "MAX(CASE WHEN is_from_me = 1 THEN date END) >= ? FROM message\n"
                                       "WHERE ROWID BETWEEN ? AND ? AND destination_caller_id LIKE '+%' GROUP BY 1");
    std::vector<std::map<QString, Part>> results(static_cast<size_t>(parts));
    std::vector<std::exception_ptr> errors(static_cast<size_t>(parts));
    std::vector<std::thread> threads;
    const qint64 step = last / parts + 1;
    for (int i = 0; i < parts; ++i) {
        threads.emplace_back([&, i] {
            try {
                // A connection of its own: one is never shared between threads.
                MessagesDB db(path);
                const qint64 from = i * step;
                const QList<MessagesDB::Row> rows = db.query(sql, { Bind(cutoff), Bind(from), Bind(from + step - 1) });
                for (const MessagesDB::Row &r : rows) {
                    const QString *line = r.size() >= 3 ? std::get_if<QString>(&r[0]) : nullptr;
                    const qint64 *count = line ? std::get_if<qint64>(&r[1]) : nullptr;
                    if (!count)
                        continue;
                    const qint64 *recent = std::get_if<qint64>(&r[2]);
                    results[size_t(i)][*line] = Part { *count, recent && *recent != 0 };
                }
            } catch (...) {
                errors[size_t(i)] = std::current_exception();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &e : errors) {
        if (e)
            std::rethrow_exception(e);
    }

    std::map<QString, Part> lines;
    for (const auto &result : results) {
        for (const auto &[line, part] : result) {
            Part &sum = lines[line];
            sum.count += part.count;
            sum.recentlyUsed = sum.recentlyUsed || part.recentlyUsed;
        }
    }
    QList<NumberInfo> out;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->second.recentlyUsed)
            out.append(NumberInfo { it->first, it->second.count });
    }
    std::stable_sort(
        out.begin(), out.end(), [](const NumberInfo &a, const NumberInfo &b) { return a.count > b.count; });
    return out.mid(0, 6);
}
