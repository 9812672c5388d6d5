#include "IdentityUpgrade.h"

#include <QSet>
#include <algorithm>

namespace {

template<typename Map> bool moveKeys(Map &map, const QHash<QString, QString> &former)
{
    bool moved = false;
    const Map before = map;
    for (auto it = before.begin(); it != before.end(); ++it) {
        const auto to = former.constFind(it.key());
        if (to == former.constEnd() || map.contains(*to))
            continue;
        map.remove(it.key());
        map.insert(*to, it.value());
        moved = true;
    }
    return moved;
}

} // namespace

std::optional<AppConfig> withCurrentIdentifiers(const AppConfig &config, const QHash<QString, QString> &former)
{
    if (former.isEmpty())
        return std::nullopt;
    AppConfig c = config;
    bool changed = moveKeys(c.notes, former);
    changed = moveKeys(c.templates, former) || changed;
    changed = moveKeys(c.picks, former) || changed;
    // Looked at on every load, so the lists are only rebuilt when one holds a former identifier.
    for (auto it = config.picks.cbegin(); it != config.picks.cend(); ++it) {
        const QStringList &ids = it.value();
        if (std::none_of(ids.cbegin(), ids.cend(), [&](const QString &id) { return former.contains(id); }))
            continue;
        QStringList current;
        QSet<QString> seen;
        for (const QString &id : ids) {
            const QString now = former.value(id, id);
            if (!seen.contains(now)) {
                seen.insert(now);
                current.append(now);
            }
        }
        // Under the list's new identifier, unless that was taken and the entry stayed.
        c.picks.insert(c.picks.contains(it.key()) ? it.key() : former.value(it.key()), current);
        changed = true;
    }
    if (c.selectedListId) {
        const auto to = former.constFind(*c.selectedListId);
        if (to != former.constEnd()) {
            c.selectedListId = *to;
            changed = true;
        }
    }
    return changed ? std::optional<AppConfig>(c) : std::nullopt;
}
