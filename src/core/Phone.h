#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Phone numbers in the form the application holds them: E.164, "+" and 8 to 15 ASCII digits, compared as
// that text. Numbers written without a country code are read in the phone region (PhoneRegion.h), digits of
// every script as the library reads them. Outside North America only a number in a range its country gives
// out is a number. In the North American regions a number the library knows to be given out is that number,
// and otherwise the plan's own rules decide (ten digits completed with +1, a leading "+" keeping its 8 to
// 15 digits), so the fictional 555 numbers stay numbers; what breaks the plan's shape (an area code or
// exchange beginning with 0 or 1, "+0", a country code there is not) is none.
std::optional<QString> normalizedPhone(const QString &text);
// Why a written number that gives no normalised number is refused, where more can be said than that there
// is none: a number of the right length outside the ranges its country gives out ("07911 12345 doesn't look
// like a complete number for the United Kingdom."). Nothing for a number and for text that is none.
std::optional<QString> phoneNumberProblem(const QString &text);
// How a number is shown on every screen: in the phone region's national format when it has the region's
// country code, in the international format otherwise. Anything that is not a number comes back unchanged.
QString displayPhone(const QString &number);
// The forms under which the Messages history may store a number, most exact first.
QStringList phoneHandleVariants(const QString &number);
// Whether two of the user's lines are one: lines beginning with "+" are compared as normalised numbers,
// every other account (an e-mail address, no line) as text.
bool sameLine(const QString &a, const QString &b);
