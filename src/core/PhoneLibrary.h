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
    // `number` lies in a range its country gives out; a number of the right length outside them has a digit
    // missing, one too many or a wrong one.
    bool valid = false;
    // The text named an extension; `number` is the line without it, since a text cannot reach an extension.
    bool extension = false;
};

// `text` as people write numbers: with "+" or an international prefix it is read as such, otherwise as a
// number of `region` (two capital letters).
Reading read(const QString &text, const QString &region);

// Whether an E.164 number lies in a range its country gives out.
bool isValid(const QString &number);

// `text` with every decimal digit of another script (full-width, Arabic-Indic, Devanagari, ...) written as
// the ASCII digit the library reads it as; everything else unchanged.
QString withAsciiDigits(const QString &text);

// The region of the country calling code an E.164 number begins with: the code's main region ("US" for
// +1, "GB" for +44), "001" for the international services' codes (+800, +882, ...), empty when the number
// begins with no country code there is.
QString regionOfCountryCode(const QString &number);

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
