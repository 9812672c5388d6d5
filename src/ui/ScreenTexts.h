#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The texts the main window composes from the model's and the runner's values, as pure functions of
// those values: the screens bind them to the properties they read and stay free of rules.
class ScreenTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "12 of 40 selected · 3 need attention"; empty without a list or without people.
    Q_INVOKABLE static QString statusLine(bool hasList, int selected, int people, int needsAttention);
    // The filter bar's buttons name what selectAll() and clearSelection() do under the current filter.
    Q_INVOKABLE static QString selectButtonTitle(
        const QString &searchText, bool selectedOnly, bool repliesOnly = false);
    Q_INVOKABLE static QString clearButtonTitle(const QString &searchText, bool selectedOnly, bool repliesOnly = false);
    // "Send to 12…", or "Send" with nobody checked.
    Q_INVOKABLE static QString sendTitle(int selected);
    // The hint under the message editor.
    Q_INVOKABLE static QString templateHint(const QString &templateText);
    // "3 of 10 · Sending to Ana…", "4 of 10 · Next in 37s", "10 of 10 · <message>".
    Q_INVOKABLE static QString runStatus(int state, int done, int total, bool hasCurrent, const QString &current,
        bool hasNextIn, int nextIn, const QString &message);
    // The caption under the send controls shows between runs, once there is anything to say, and not when
    // the last run went under another run name than the current one.
    Q_INVOKABLE static bool showsRunCaption(
        bool isActive, int state, const QString &message, int total, bool ranUnderAnotherName);
    // What a screen reader says for a person's row: "Ann Lee, (555) 010-0101, checked, Hey Ann, …".
    Q_INVOKABLE static QString personReading(const QString &name, const QString &phone, bool checked,
        const QString &text, const QString &issue, bool alreadySent);
    // "Can't text · 2".
    Q_INVOKABLE static QString cantTextHeader(int count);
    // Under a note field: a note is the person's, not the list's ("Goes with Carmen's texts in every list.").
    Q_INVOKABLE static QString noteScope(const QString &firstName, const QString &displayName);
    Q_INVOKABLE static QString displayPhone(const QString &number);
    // An action's shortcut (a key sequence text or a standard key) as a menu shows it, "Ctrl+R".
    Q_INVOKABLE static QString shortcutText(const QVariant &shortcut);
    // The "Send from" button's title.
    Q_INVOKABLE static QString senderTitle(const QString &senderNumber);
};
