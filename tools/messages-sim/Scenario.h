#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <optional>

// What the substitute's Messages does with each text: the user's own lines and registered numbers, and per
// recipient when and how a send settles. Kept as messages-sim.json beside the history:
//
//     {
//       "lines": ["+15559876543", "+15550104477"],          the user's lines; texts leave from the first
//       "registered": ["+15559876543", "me@example.com"],   allAliases of the alias preference
//       "selected": ["+15559876543"],                       selectedAliases
//       "default": {"settleAfter": 3, "outcome": "delivered", "handOverDelay": 0},
//       "recipients": {
//         "+15551230001": {"iMessageError": 22},            not on iMessage: error 22 there, fine by SMS
//         "+15551230002": {"line": "+15550104477"},         leaves from another of the user's lines
//         "+15551230003": {"outcome": "never"},             stays unsent for ever
//         "+15551230004": {"scriptError": "Messages got an error: …", "scriptErrorNumber": -1728},
//         "+15551230005": {"handOverDelay": 3},             Messages takes 3 s to answer this one's script
//         "+15551230005": {"lineForm": "tel"},               the line recorded as "tel:+1…", as synced rows have it
//         "+15551230006": {"lineForm": "none"},              no line recorded at all (NULL)
//         "+15551230007": {"withoutHandle": true},           recorded with handle_id 0, as if typed on the phone
//         "+15551230008": {"scriptError": "…", "scriptErrorNumber": -1712, "recordedDespiteError": true}
//                                                             the script times out, yet Messages sends the text
//         "+15551230008": {"reply": {"after": 20, "text": "See you there!"}},   answers 20 s after the text
//         "+15551230010": {"dateShift": 7200},               recorded dated 2 h ahead of the clock (- behind)
//         "+15551230009": {"reply": {"after": 20, "reaction": true}}           a reaction: a reply without text
//       }
//     }
//
// A recipient's rule starts from "default" and changes only the keys it names. Times are in seconds:
// "settleAfter" from the moment the text is recorded to its outcome, "handOverDelay" from the moment the
// script arrives to the answer (the text is recorded, or refused, at the end of it), as a busy Messages
// keeps osascript waiting.
struct Scenario
{
    // What the recipient writes back, in their one-to-one chat, some time after the text is recorded.
    struct Reply
    {
        std::chrono::milliseconds after { 0 };
        std::optional<QString> text; // none: a reaction or an attachment, recorded without a text
        bool operator==(const Reply &) const = default;
    };

    struct Rule
    {
        enum class Outcome { Delivered, Sent, Never };
        // How the line is written into the history's destination_caller_id.
        enum class LineForm { Plain, Tel, None };
        std::chrono::milliseconds settleAfter { 3000 };
        std::chrono::milliseconds handOverDelay { 0 };
        Outcome outcome = Outcome::Delivered;
        // Recorded instead of the outcome when the text went on that service (22: not registered).
        qint64 iMessageError = 0;
        qint64 smsError = 0;
        // The user's line it leaves from; empty: the scenario's first line.
        QString line;
        LineForm lineForm = LineForm::Plain;
        bool withoutHandle = false;
        // Refused at once, with this message, instead of being recorded.
        std::optional<QString> scriptError;
        int scriptErrorNumber = -1728;
        // The text is recorded (and settles) as usual and the script still reports scriptError, as when
        // osascript gives up waiting (-1712) on a Messages that goes on to send.
        bool recordedDespiteError = false;
        // Added to the date the text is recorded with: a Mac whose clock disagrees with the one Parlane reads.
        std::chrono::milliseconds dateShift { 0 };
        std::optional<Reply> reply;

        bool operator==(const Rule &) const = default;
    };

    // What a settled message says in the history.
    struct Settlement
    {
        bool sent = false;
        bool delivered = false;
        qint64 error = 0;

        bool operator==(const Settlement &) const = default;
    };

    QStringList lines;
    QStringList registered;
    QStringList selected;
    Rule defaults;
    QMap<QString, Rule> recipients;

    // The rule for a handle: by its exact text, else by its normalised number.
    Rule ruleFor(const QString &handle) const;
    QString lineFor(const Rule &rule) const;
    // Nothing when the rule never settles.
    static std::optional<Settlement> settlement(const Rule &rule, const QString &service);

    // The "IMD-IDS-Aliases" value this scenario stands for; an invalid value when nothing is registered.
    QVariant aliasesValue() const;
    // Writes that value as the preferences file Parlane reads on Linux: {"IMD-IDS-Aliases": {...}}.
    bool saveAliases(const QString &path) const;

    static std::optional<Scenario> fromJson(const QByteArray &json, QString *error = nullptr);
    QByteArray toJson() const;
    // A missing file gives the defaults; an unreadable one too, with the reason in *error.
    static Scenario load(const QString &path, QString *error = nullptr);
    bool save(const QString &path) const;
};
