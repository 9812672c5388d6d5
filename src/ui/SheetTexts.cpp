#include "SheetTexts.h"

#include <AddressBookFolders.h>
#include <EntryStatus.h>
#include <NumberInfo.h>
#include <Phone.h>
#include <QLocale>
#include <QRegularExpression>
#include <QVariantMap>
#include <cmath>
#include <limits>

QString SheetTexts::confirmTitle(int count) const
{
    return QStringLiteral("Send to %1 %2?")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("person") : QStringLiteral("people"));
}

QString SheetTexts::skippedText(int count) const
{
    if (count <= 0)
        return QString();
    if (count == 1)
        return QStringLiteral("1 was already sent under this name and is skipped.");
    return QStringLiteral("%1 were already sent under this name and are skipped.").arg(count);
}

qint64 SheetTexts::wholeSeconds(double seconds)
{
    // The settings window never stores these, but a hand-edited settings file can: NaN reads as 0 and an
    // out-of-range bound as the nearest whole number that exists, rather than undefined behaviour.
    if (std::isnan(seconds))
        return 0;
    if (seconds >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (seconds <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(seconds));
}

QString SheetTexts::paceText(double delayMin, double delayMax) const
{
    return QStringLiteral("%1 to %2 seconds apart")
        .arg(QString::number(wholeSeconds(delayMin)), QString::number(wholeSeconds(delayMax)));
}

QString SheetTexts::detailLine(const QString &status, const QString &service, const QString &detail) const
{
    QStringList parts;
    for (const QString &part : { QString(status).replace(QLatin1Char('_'), QLatin1Char(' ')), service, detail }) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString SheetTexts::statusSymbol(const QString &status) const
{
    const std::optional<EntryStatus> s = entryStatus(status);
    if (s == EntryStatus::Sent)
        return QStringLiteral("checkmark.circle.fill");
    if (s == EntryStatus::Failed)
        return QStringLiteral("xmark.octagon.fill");
    return QStringLiteral("exclamationmark.triangle.fill");
}

QString SheetTexts::statusTone(const QString &status) const
{
    const std::optional<EntryStatus> s = entryStatus(status);
    if (s == EntryStatus::Sent)
        return QStringLiteral("green");
    if (s == EntryStatus::Failed)
        return QStringLiteral("red");
    return QStringLiteral("orange");
}

QString SheetTexts::displayPhone(const QString &number) const
{
    return ::displayPhone(number);
}

static NumberInfo numberInfoOf(const QVariant &v)
{
    if (v.canConvert<NumberInfo>() && v.metaType() == QMetaType::fromType<NumberInfo>())
        return v.value<NumberInfo>();
    const QVariantMap m = v.toMap();
    return NumberInfo { m.value(QStringLiteral("number")).toString(), m.value(QStringLiteral("count")).toLongLong() };
}

QVariantList SheetTexts::senderEntries(const QVariantList &numbers, const QString &senderNumber) const
{
    auto entry = [](const QString &value, const QString &text) {
        return QVariantMap { { QStringLiteral("value"), value }, { QStringLiteral("text"), text } };
    };
    // "Choose a number" stands in only while none is chosen: as an entry beside a chosen number, one click
    // on it would clear the sending number.
    QVariantList out;
    if (senderNumber.isEmpty())
        out.append(entry(QString(), QStringLiteral("Choose a number")));
    bool found = false;
    for (const QVariant &v : numbers) {
        const NumberInfo n = numberInfoOf(v);
        QString text = ::displayPhone(n.number);
        if (n.count >= 1)
            text += QStringLiteral("  (%1 messages)").arg(n.count);
        out.append(entry(n.number, text));
        found = found || n.number == senderNumber;
    }
    if (!senderNumber.isEmpty() && !found)
        out.append(entry(senderNumber, ::displayPhone(senderNumber) + QStringLiteral("  (not found on this Mac)")));
    return out;
}

int SheetTexts::senderEntryIndex(const QVariantList &numbers, const QString &senderNumber) const
{
    if (senderNumber.isEmpty())
        return 0;
    const QVariantList entries = senderEntries(numbers, senderNumber);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toMap().value(QStringLiteral("value")).toString() == senderNumber)
            return int(i);
    }
    return 0;
}

QString SheetTexts::timeOfDay(const QDateTime &time) const
{
    if (!time.isValid())
        return QString();
    return QLocale().toString(time.toLocalTime().time(), QLocale::ShortFormat);
}

QString SheetTexts::timeOfDayWithSeconds(const QDateTime &time) const
{
    if (!time.isValid())
        return QString();
    // The locale's long time style with its time-zone field dropped: hours, minutes and seconds.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return QLocale().toString(time.toLocalTime().time(), format.trimmed());
}

QString SheetTexts::checkedAtText(const QDateTime &time) const
{
    return QStringLiteral("Checked at %1. Still nothing found.").arg(timeOfDayWithSeconds(time));
}

QString SheetTexts::formatDecimal(double value) const
{
    return QLocale().toString(value, 'f', QLocale::FloatingPointShortest);
}

double SheetTexts::parseDecimal(const QString &text) const
{
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

QStringList SheetTexts::offeredFolders(const QStringList &added) const
{
    return commonAddressBookFolders(added);
}

QString SheetTexts::failuresTitle(qint64 maxFailures) const
{
    return maxFailures == 1 ? QStringLiteral("Pause after 1 failure in a row")
                            : QStringLiteral("Pause after %1 failures in a row").arg(maxFailures);
}
