#pragma once

#include "SheetPerson.h"

#include <AppConfig.h>
#include <ColumnGuess.h>
#include <QList>
#include <QString>
#include <QStringList>

// A spreadsheet read as a list: its columns, the columns that hold each person's number and names, and its
// rows as people. A file that gives no people (it cannot be read, is no spreadsheet, has no column of phone
// numbers) is still a list, with `problem` saying why.
struct SheetList
{
    QString id;
    QString path;
    // The file's name, as the sidebar shows it.
    QString name;
    // Each column's name as a placeholder names it: its header, or "Column C" for a column without one.
    QStringList columns;
    ColumnRoles roles;
    // Three values of each column, from the first rows that have one, for the columns sheet.
    QList<QStringList> samples;
    QList<SheetPerson> people;
    // The sentence why the file gives no people; empty when it does.
    QString problem;
    // The reader's note on how the text was read (a Windows-1252 file); empty for Unicode.
    QString note;

    static inline const QString idPrefix = QStringLiteral("spreadsheet:");
    static bool isSheetID(const QString &listID) { return listID.startsWith(idPrefix); }
    static QString idOf(const QString &path) { return idPrefix + path; }
    static QString pathOf(const QString &listID) { return listID.mid(idPrefix.size()); }
};

// Reads the file at `path` as a list, with the columns of `choice` where they are still there and the
// guessed ones for the rest. Blocks while it reads: call it off the GUI thread.
SheetList readSheetList(const QString &path, const AppConfig::Spreadsheet &choice);

// The sentence for a number a spreadsheet wrote in scientific notation (its last digits are lost), or
// nothing when the text is not one.
std::optional<QString> scientificNotationProblem(const QString &cell);
