#include "Phone.h"

std::optional<QString> normalizedPhone(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString digits;
    digits.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    const qsizetype n = digits.size();
    if (trimmed.startsWith(QLatin1Char('+')) && n >= 8 && n <= 15)
        return QLatin1Char('+') + digits;
    if (n == 10)
        return QLatin1String("+1") + digits;
    if (n == 11 && digits.startsWith(QLatin1Char('1')))
        return QLatin1Char('+') + digits;
    return std::nullopt;
}

QString displayPhone(const QString &number)
{
    if (number.startsWith(QLatin1String("+1")) && number.size() == 12) {
        // Built in one allocation: the people list formats every number of the list on each change.
        const QStringView n(number);
        QString out;
        out.reserve(14);
        out.append(QLatin1Char('('))
            .append(n.mid(2, 3))
            .append(QLatin1String(") "))
            .append(n.mid(5, 3))
            .append(QLatin1Char('-'))
            .append(n.mid(8, 4));
        return out;
    }
    return number;
}

QStringList phoneHandleVariants(const QString &number)
{
    QStringList forms{number};
    qsizetype plus = 0;
    while (plus < number.size() && number.at(plus) == QLatin1Char('+'))
        ++plus;
    forms.append(number.mid(plus));
    if (number.startsWith(QLatin1String("+1")))
        forms.append(number.mid(2));
    return forms;
}
