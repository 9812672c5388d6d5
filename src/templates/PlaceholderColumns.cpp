/*
 * Maps each column name to its position under a folded key, so placeholder and column names match
 * when key() makes them equal.
 */
#include "PlaceholderColumns.h"

PlaceholderColumns::PlaceholderColumns(const QStringList &columns)
    : m_columns(columns)
{
    m_index.reserve(columns.size());
    for (int i = 0; i < int(columns.size()); ++i) {
        const QString k = key(columns.at(i));
        if (!k.isEmpty() && !m_index.contains(k))
            m_index.insert(k, i);
    }
}

int PlaceholderColumns::indexOf(QStringView name) const
{
    if (m_index.isEmpty())
        return -1;
    return m_index.value(key(name), -1);
}

QString PlaceholderColumns::key(QStringView name)
{
    QString k = name.toString().toCaseFolded();
    // Done before simplified(), so that "pickup__time" also ends as "pickup time".
    k.replace(QLatin1Char('_'), QLatin1Char(' '));
    return k.simplified();
}
