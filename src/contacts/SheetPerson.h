#pragma once

#include <QString>
#include <QStringList>

// One row of a spreadsheet list as a person.
struct SheetPerson
{
    // The list's identifier and what tells the row's person apart in it: the identity column's value when
    // one is chosen (and the row has one), else the normalised number, else the row's number. Notes, checks
    // and already-sent marks hang on it, so they stay with the person when the file is sorted or rows are
    // inserted.
    QString identifier;
    QString name;
    QString firstName;
    // Normalised; empty when the row has no usable number, and `issue` then says so.
    QString phone;
    // Why the row cannot be texted, as the people list shows it; empty when nothing stands in the way.
    QString issue;
    // The row's number in the file, as the spreadsheet program shows it.
    int row = 0;
    // The row's cells, in the order of the list's columns.
    QStringList values;
    // The identity column's value, or the number when there is none: two rows with the same one are one person.
    QString key;
};
