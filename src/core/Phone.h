#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Phone numbers in the form the application holds them: E.164, "+" and 8 to 15 ASCII digits, compared as
// that text. Numbers written without a country code are read in the phone region (PhoneRegion.h); in the
// North American regions every number that had a normalised form before keeps it.
std::optional<QString> normalizedPhone(const QString &text);
// How a number is shown on every screen: in the phone region's national format when it has the region's
// country code, in the international format otherwise. Anything that is not a number comes back unchanged.
QString displayPhone(const QString &number);
// The forms under which the Messages history may store a number, most exact first.
QStringList phoneHandleVariants(const QString &number);
// Whether two of the user's lines are one: lines beginning with "+" are compared as normalised numbers,
// every other account (an e-mail address, no line) as text.
bool sameLine(const QString &a, const QString &b);
