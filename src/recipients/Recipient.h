#pragma once

#include "ThreadInfo.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// One analysed person of the chosen list.
struct Recipient
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString firstName MEMBER firstName)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString phoneLabel MEMBER phoneLabel)
    Q_PROPERTY(QString company MEMBER company)
    Q_PROPERTY(QString issue READ issueText)
    Q_PROPERTY(bool hasIssue READ hasIssue)
    Q_PROPERTY(bool hasThread READ hasThread)
    Q_PROPERTY(bool usable MEMBER usable)
    Q_PROPERTY(bool alreadySent MEMBER alreadySent)
    Q_PROPERTY(bool optedOut MEMBER optedOut)
    Q_PROPERTY(QString text MEMBER text)

public:
    QString id;
    QString name;
    QString firstName;
    QString phone;
    QString phoneLabel;
    QString company;
    std::optional<QString> issue;
    std::optional<ThreadInfo> thread;
    bool usable = true;
    bool alreadySent = false;
    // Asked not to be texted: not usable, whatever else holds.
    bool optedOut = false;
    QString text;
    // A spreadsheet person's cells, in the order of the list's columns; empty for the address book's people.
    QStringList fields;
    // The placeholder of the message whose value the person lacks, as written; the person is then not
    // usable, and `heldIssue` keeps the notice they have without it. Empty when nothing is missing.
    QString missingValue;
    std::optional<QString> heldIssue;

    QString issueText() const { return issue.value_or(QString()); }
    bool hasIssue() const { return issue.has_value(); }
    bool hasThread() const { return thread.has_value(); }
    bool operator==(const Recipient &) const = default;
};
