#include "ScreenTexts.h"

#include <Phone.h>
#include <Runner.h>

namespace {
const QString kDot = QStringLiteral(" \u00B7 ");

bool filtered(const QString &searchText, bool selectedOnly)
{
    return !searchText.isEmpty() || selectedOnly;
}
} // namespace

QString ScreenTexts::statusLine(bool hasList, int selected, int people, int needsAttention)
{
    if (!hasList || people == 0)
        return QString();
    QString line = QStringLiteral("%1 of %2 selected").arg(selected).arg(people);
    if (needsAttention >= 1)
        line += kDot + QStringLiteral("%1 need attention").arg(needsAttention);
    return line;
}

QString ScreenTexts::selectButtonTitle(const QString &searchText, bool selectedOnly)
{
    return filtered(searchText, selectedOnly) ? QStringLiteral("Select Shown") : QStringLiteral("Select All");
}

QString ScreenTexts::clearButtonTitle(const QString &searchText, bool selectedOnly)
{
    return filtered(searchText, selectedOnly) ? QStringLiteral("Clear Shown") : QStringLiteral("Clear All");
}

QString ScreenTexts::sendTitle(int selected)
{
    return selected == 0 ? QStringLiteral("Send") : QStringLiteral("Send to %1\u2026").arg(selected);
}

QString ScreenTexts::templateHint(const QString &templateText)
{
    return templateText.contains(QLatin1String("---"))
        ? QStringLiteral("Each person always gets the same version.")
        : QStringLiteral("Insert adds a first name, a note, or another version.");
}

QString ScreenTexts::runStatus(int state, int done, int total, bool hasCurrent, const QString &current, bool hasNextIn,
    int nextIn, const QString &message)
{
    QStringList parts;
    if (total >= 1)
        parts.append(QStringLiteral("%1 of %2").arg(done).arg(total));
    if (state == int(Runner::State::running)) {
        if (hasCurrent)
            parts.append(QStringLiteral("Sending to ") + current + QStringLiteral("\u2026"));
        else if (hasNextIn)
            parts.append(QStringLiteral("Next in %1s").arg(nextIn));
    }
    if (!message.isEmpty())
        parts.append(message);
    return parts.join(kDot);
}

bool ScreenTexts::showsRunCaption(bool isActive, int state, const QString &message, int total)
{
    return !isActive && (state == int(Runner::State::done) || !message.isEmpty() || total > 0);
}

QString ScreenTexts::cantTextHeader(int count)
{
    return QStringLiteral("Can't text \u00B7 %1").arg(count);
}

QString ScreenTexts::displayPhone(const QString &number)
{
    return ::displayPhone(number);
}

QString ScreenTexts::senderTitle(const QString &senderNumber)
{
    return senderNumber.isEmpty() ? QStringLiteral("Choose number") : ::displayPhone(senderNumber);
}
