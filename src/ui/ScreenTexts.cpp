#include "ScreenTexts.h"

#include <Phone.h>
#include <QKeySequence>
#include <Runner.h>

namespace {
const QString kDot = QStringLiteral(" \u00B7 ");

bool filtered(const QString &searchText, bool selectedOnly, bool repliesOnly)
{
    return !searchText.isEmpty() || selectedOnly || repliesOnly;
}
} // namespace

QString ScreenTexts::statusLine(bool hasList, int selected, int people, int needsAttention)
{
    if (!hasList || people == 0)
        return QString();
    QString line = QStringLiteral("%1 of %2 selected").arg(selected).arg(people);
    if (needsAttention >= 1)
        line += kDot
            + (needsAttention == 1 ? QStringLiteral("1 needs attention")
                                   : QStringLiteral("%1 need attention").arg(needsAttention));
    return line;
}

QString ScreenTexts::selectButtonTitle(const QString &searchText, bool selectedOnly, bool repliesOnly)
{
    return filtered(searchText, selectedOnly, repliesOnly) ? QStringLiteral("Select Shown")
                                                           : QStringLiteral("Select All");
}

QString ScreenTexts::clearButtonTitle(const QString &searchText, bool selectedOnly, bool repliesOnly)
{
    return filtered(searchText, selectedOnly, repliesOnly) ? QStringLiteral("Clear Shown")
                                                           : QStringLiteral("Clear All");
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
    const QString count = QStringLiteral("%1 of %2").arg(done).arg(total);
    // A finishing sentence that already gives the count ("Stopped after 2 of 8.") is not preceded by it.
    if (total >= 1 && !message.contains(count))
        parts.append(count);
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

bool ScreenTexts::showsRunCaption(bool isActive, int state, const QString &message, int total, bool ranUnderAnotherName)
{
    // A run's result belongs to its run name: under another list (another name) it would speak of others.
    if (ranUnderAnotherName)
        return false;
    return !isActive && (state == int(Runner::State::done) || !message.isEmpty() || total > 0);
}

QString ScreenTexts::personReading(const QString &name, const QString &phone, bool checked, const QString &text,
    const QString &issue, bool alreadySent)
{
    QStringList parts { name };
    if (!phone.isEmpty())
        parts.append(phone);
    parts.append(checked ? QStringLiteral("checked") : QStringLiteral("not checked"));
    if (alreadySent)
        parts.append(QStringLiteral("sent"));
    if (!issue.isEmpty())
        parts.append(issue);
    if (!text.isEmpty())
        parts.append(text);
    return parts.join(QStringLiteral(", "));
}

QString ScreenTexts::noteScope(const QString &firstName, const QString &displayName)
{
    const QString who = firstName.isEmpty() ? displayName : firstName;
    return QStringLiteral("Goes with %1's texts in every list.").arg(who);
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

QString ScreenTexts::shortcutText(const QVariant &shortcut)
{
    if (!shortcut.isValid())
        return QString();
    if (shortcut.typeId() == QMetaType::QString)
        return QKeySequence(shortcut.toString()).toString(QKeySequence::NativeText);
    bool isNumber = false;
    const int standard = shortcut.toInt(&isNumber);
    if (isNumber && standard > 0) {
        const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::StandardKey(standard));
        return keys.isEmpty() ? QString() : keys.first().toString(QKeySequence::NativeText);
    }
    return shortcut.value<QKeySequence>().toString(QKeySequence::NativeText);
}
