#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The phone module's door to libphonenumber: nothing else sees its types. Every function may be called from
// any thread.
namespace PhoneLibrary {

struct Reading
{
    // E.164, and only for a number of the length its country uses.
    std::optional<QString> number;
    // The text named an extension; `number` is the line without it, since a text cannot reach an extension.
    bool extension = false;
};

// `text` as people write numbers: with "+" or an international prefix it is read as such, otherwise as a
// number of `region` (two capital letters).
Reading read(const QString &text, const QString &region);

// An E.164 number as someone in `region` dials it: in the national format when it has the region's country
// code (and that form dials it), in the international format otherwise. Nothing when it cannot be read.
std::optional<QString> format(const QString &number, const QString &region);

// The country calling code of a region, 0 for a code the library does not know.
int countryCode(const QString &region);

// Every region the library has numbering rules for, as two capital letters.
QStringList regions();

// Reads the library's metadata, which otherwise happens on the first number.
void load();

} // namespace PhoneLibrary
