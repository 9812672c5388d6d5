#pragma once

#include "SheetTable.h"

// Which columns of a table hold what a person needs, as column indexes into SheetTable::header; -1 for none.
struct ColumnRoles
{
    int phone = -1;
    // The first name's column. It may be the name column itself, when the sheet has only full names: then
    // the first name is the first word of that column's value (firstWord()).
    int firstName = -1;
    // The person's whole name, as the list shows it.
    int name = -1;
    // The surname, in a sheet that splits names into two columns and has no whole name (then the whole
    // name is the first name and the surname together).
    int lastName = -1;
    // What identifies a person across edits of the file (a member number); -1 means the phone number does.
    int identity = -1;
};

// Guesses the columns from their headers (the common headers of English, German, French, Spanish,
// Portuguese, Italian and Dutch exports), and where no header says it, from the content: the column whose
// values read as phone numbers, a name column's first word as the first name. Reads phone numbers in the
// process's phone region.
ColumnRoles guessColumns(const SheetTable &table);

// The first word of a name ("Anna" of "Anna Maria Berg"); the name itself when it has one word.
QString firstWord(const QString &name);
