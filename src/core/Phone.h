#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A normalised number is "+" and 8 to 15 ASCII digits; numbers are compared as that text.
std::optional<QString> normalizedPhone(const QString &text);
QString displayPhone(const QString &number);
// The forms under which the Messages history may store a number, most exact first.
QStringList phoneHandleVariants(const QString &number);
