#include "CellText.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Integers below 10^15 are exact in a double and as long as any phone number.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString numberText(QStringView stored)
{
    bool ok = false;
    const double value = stored.trimmed().toDouble(&ok);
    return ok ? numberText(value) : stored.toString();
}

bool isScientificNotation(const QString &value)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9](?:[.,][0-9]+)?[eE]\\+?[0-9]{1,3}$"));
    return pattern.match(value.trimmed()).hasMatch();
}

namespace {

// The default locale's short date as a format code, the year widened to four digits.
QString localeShortDate()
{
    const QString pattern = QLocale().dateFormat(QLocale::ShortFormat);
    QString code;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            code.append(QLatin1Char('"'));
        } else if (quoted) {
            code.append(c);
        } else if (c == QLatin1Char('M')) {
            code.append(QLatin1Char('m'));
        } else if (c == QLatin1Char('y')) {
            qsizetype run = 1;
            while (i + run < pattern.size() && pattern.at(i + run) == QLatin1Char('y'))
                ++run;
            i += run - 1;
            code.append(QLatin1String("yyyy"));
        } else {
            code.append(c);
        }
    }
    return code;
}

// The format code without its quoted literals, escaped characters and bracketed parts (colours, locales,
// conditions): what is left says whether it shows a date.
QString bareCode(const QString &code)
{
    QString bare;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            ++bracket;
        } else if (c == QLatin1Char(']')) {
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            bare.append(c.toLower());
        }
    }
    return bare;
}

} // namespace

QString builtInFormatCode(int id)
{
    switch (id) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 14:
        return localeShortDate();
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return localeShortDate() + QStringLiteral(" h:mm");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mm:ss.0");
    case 49:
        return QStringLiteral("@");
    default:
        return QString();
    }
}

bool isDateFormat(const QString &code)
{
    // "[h]" and "[mm]" are elapsed times, the one bracket that shows a time.
    if (code.contains(QLatin1String("[h]"), Qt::CaseInsensitive)
        || code.contains(QLatin1String("[m"), Qt::CaseInsensitive)
        || code.contains(QLatin1String("[s"), Qt::CaseInsensitive))
        return true;
    const QString bare = bareCode(code.section(QLatin1Char(';'), 0, 0));
    if (bare == QLatin1String("general"))
        return false;
    for (const QChar c : bare)
        if (c == QLatin1Char('y') || c == QLatin1Char('m') || c == QLatin1Char('d') || c == QLatin1Char('h')
            || c == QLatin1Char('s'))
            return true;
    return false;
}

QString dateText(double serial, const QString &code, bool from1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return numberText(serial);
    qint64 days = static_cast<qint64>(std::floor(serial));
    qint64 seconds = std::llround((serial - std::floor(serial)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // The 1900 system counts a 29 February 1900 that never was; serials before it are one day off.
    QDate date = from1904 ? QDate(1904, 1, 1).addDays(days)
        : days < 60       ? QDate(1899, 12, 31).addDays(days)
                          : QDate(1899, 12, 30).addDays(days);
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    const QLocale locale;

    const QString section = code.section(QLatin1Char(';'), 0, 0);
    const bool twelveHours = section.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive)
        || section.contains(QLatin1String("A/P"), Qt::CaseInsensitive);
    QString out;
    // Whether the last date or time part was an hour, so that a following "m" is minutes.
    bool afterHour = false;
    auto run = [&](qsizetype at, QChar letter) {
        qsizetype n = 0;
        while (at + n < section.size() && section.at(at + n).toLower() == letter)
            ++n;
        return n;
    };
    // Whether the next date or time part after `at` is seconds, so that an "m" before it is minutes.
    auto secondsFollow = [&](qsizetype at) {
        for (qsizetype i = at; i < section.size(); ++i) {
            const QChar c = section.at(i).toLower();
            if (c == QLatin1Char('s'))
                return true;
            if (c == QLatin1Char('y') || c == QLatin1Char('d') || c == QLatin1Char('h') || c == QLatin1Char('m'))
                return false;
        }
        return false;
    };
    auto padded
        = [](int value, qsizetype width) { return QStringLiteral("%1").arg(value, int(width), 10, QLatin1Char('0')); };
    for (qsizetype i = 0; i < section.size();) {
        const QChar c = section.at(i);
        const QChar lower = c.toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype close = section.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? section.size() : close;
            out.append(section.mid(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == QLatin1Char('\\') && i + 1 < section.size()) {
            out.append(section.at(i + 1));
            i += 2;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = section.indexOf(QLatin1Char(']'), i);
            const QString inner = section.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            // Elapsed hours, minutes or seconds count from the serial's start.
            if (!inner.isEmpty()
                && (inner.at(0) == QLatin1Char('h') || inner.at(0) == QLatin1Char('m')
                    || inner.at(0) == QLatin1Char('s'))) {
                const double total = serial * 86400.0;
                const qint64 value = inner.at(0) == QLatin1Char('h') ? qint64(total / 3600)
                    : inner.at(0) == QLatin1Char('m')                ? qint64(total / 60)
                                                                     : qint64(std::llround(total));
                out.append(padded(int(value), inner.size()));
                afterHour = inner.at(0) == QLatin1Char('h');
            }
            i = close < 0 ? section.size() : close + 1;
        } else if (lower == QLatin1Char('y')) {
            const qsizetype n = run(i, lower);
            out.append(n <= 2 ? padded(date.year() % 100, 2) : QString::number(date.year()));
            i += n;
            afterHour = false;
        } else if (lower == QLatin1Char('d')) {
            const qsizetype n = run(i, lower);
            out.append(n == 1 ? QString::number(date.day())
                    : n == 2  ? padded(date.day(), 2)
                    : n == 3  ? locale.dayName(date.dayOfWeek(), QLocale::ShortFormat)
                              : locale.dayName(date.dayOfWeek(), QLocale::LongFormat));
            i += n;
            afterHour = false;
        } else if (lower == QLatin1Char('h')) {
            const qsizetype n = run(i, lower);
            int hour = time.hour();
            if (twelveHours)
                hour = hour % 12 == 0 ? 12 : hour % 12;
            out.append(n == 1 ? QString::number(hour) : padded(hour, 2));
            i += n;
            afterHour = true;
        } else if (lower == QLatin1Char('m')) {
            const qsizetype n = run(i, lower);
            if ((afterHour || secondsFollow(i + n)) && n <= 2) {
                out.append(n == 1 ? QString::number(time.minute()) : padded(time.minute(), 2));
            } else {
                out.append(n == 1 ? QString::number(date.month())
                        : n == 2  ? padded(date.month(), 2)
                        : n == 3  ? locale.monthName(date.month(), QLocale::ShortFormat)
                        : n == 4  ? locale.monthName(date.month(), QLocale::LongFormat)
                                  : locale.monthName(date.month(), QLocale::NarrowFormat));
            }
            i += n;
            afterHour = false;
        } else if (lower == QLatin1Char('s')) {
            const qsizetype n = run(i, lower);
            out.append(n == 1 ? QString::number(time.second()) : padded(time.second(), 2));
            i += n;
            afterHour = false;
        } else if (section.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            out.append(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
            i += 5;
        } else if (section.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            out.append(time.hour() < 12 ? QStringLiteral("A") : QStringLiteral("P"));
            i += 3;
        } else if (c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // Padding to the width of the next character, or a fill: nothing in a text.
            i += 2;
        } else if (c == QLatin1Char('0') && !out.isEmpty() && out.back() == QLatin1Char('.')) {
            // Tenths of a second ("mm:ss.0") are not shown: the fraction holds whole seconds.
            out.chop(1);
            while (i < section.size() && section.at(i) == QLatin1Char('0'))
                ++i;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}
