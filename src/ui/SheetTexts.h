#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The texts the sheets and the settings window compose from the model's values, as pure functions so the
// screens stay bindings and the wording can be checked without drawing anything.
class SheetTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "Send to 1 person?", "Send to 12 people?".
    Q_INVOKABLE QString confirmTitle(int count) const;
    // "2 were already sent under this name and are skipped."; empty for none.
    Q_INVOKABLE QString skippedText(int count) const;
    // "30 to 60 seconds apart", each bound truncated toward zero.
    Q_INVOKABLE QString paceText(double delayMin, double delayMax) const;
    static qint64 wholeSeconds(double seconds);

    // An activity entry's status, service and detail, the empty ones left out, joined by " · ".
    Q_INVOKABLE QString detailLine(const QString &status, const QString &service, const QString &detail) const;
    // The symbol an activity entry's status is drawn with, and its colour role (green, red or orange).
    Q_INVOKABLE QString statusSymbol(const QString &status) const;
    Q_INVOKABLE QString statusTone(const QString &status) const;

    Q_INVOKABLE QString displayPhone(const QString &number) const;
    // The "Send from" picker's entries, each {value, text}: "Choose a number", one per candidate, and the
    // chosen number itself when it is not among them. `numbers` holds NumberInfo values (or {number,count}).
    Q_INVOKABLE QVariantList senderEntries(const QVariantList &numbers, const QString &senderNumber) const;
    // The index of `senderNumber` among senderEntries(); 0 ("Choose a number") when it is empty.
    Q_INVOKABLE int senderEntryIndex(const QVariantList &numbers, const QString &senderNumber) const;

    // A time of day in the platform's short time style, and in its style with seconds but no zone.
    Q_INVOKABLE QString timeOfDay(const QDateTime &time) const;
    Q_INVOKABLE QString timeOfDayWithSeconds(const QDateTime &time) const;
    Q_INVOKABLE QString checkedAtText(const QDateTime &time) const;

    // A wait bound as the user's locale writes numbers, and read back; NaN when the text is no number.
    Q_INVOKABLE QString formatDecimal(double value) const;
    Q_INVOKABLE double parseDecimal(const QString &text) const;

    // The address-book folders Settings offers besides those `added`: the usual ones found on this computer.
    Q_INVOKABLE QStringList offeredFolders(const QStringList &added) const;

    // "Pause after 3 failures in a row".
    Q_INVOKABLE QString failuresTitle(qint64 maxFailures) const;
};
