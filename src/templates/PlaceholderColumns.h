#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// The columns of a spreadsheet list as placeholders name them: "{Pickup time}", "{pickup_time}" and
// "{PICKUP TIME}" all name the column "Pickup time". A list of the address book has none.
class PlaceholderColumns
{
public:
    PlaceholderColumns() = default;
    explicit PlaceholderColumns(const QStringList &columns);

    // The column a placeholder's name names; -1 for none. Of two columns that read alike, the first.
    int indexOf(QStringView name) const;
    const QStringList &columns() const { return m_columns; }
    bool isEmpty() const { return m_columns.isEmpty(); }
    bool operator==(const PlaceholderColumns &other) const { return m_columns == other.m_columns; }

    // A name as it is compared: lower case, underscores as spaces, runs of spaces as one, no spaces at the ends.
    static QString key(QStringView name);

private:
    QStringList m_columns;
    QHash<QString, int> m_index;
};
