#pragma once

#include <QMap>
#include <QString>
#include <chrono>
#include <optional>

// What the fake phone does with each text the desktop asks it to send, read from a JSON file:
//
//     {
//       "settleAfterMs": 300,                  outbox to its outcome, as the radio takes its time
//       "default": {"outcome": "sent", "outboxFirst": true},
//                                              outboxFirst: push the text as outbox (4) first, then the
//                                              outcome in place under the same id, as Android does; false
//                                              pushes the outcome only
//       "recipients": {
//         "+4915100000001": {"outcome": "failed"},                    type 5
//         "+4915100000002": {"outcome": "silent"},                    stays outbox for ever
//         "+4915100000003": {"reply": {"afterMs": 500, "text": "Thanks!"}},
//         "+4915100000004": {"reply": {"afterMs": 500, "text": "STOP"}},
//         "+4915100000005": {"awayAfterMs": 200, "awayForMs": 3000}   drops the connection after the text
//       }
//     }
//
// A recipient's rule starts from "default" and changes only the keys it names.
struct PhoneScenario
{
    struct Rule
    {
        enum class Outcome { Sent, Failed, Silent };
        Outcome outcome = Outcome::Sent;
        bool outboxFirst = true;
        std::optional<QString> replyText;
        std::chrono::milliseconds replyAfter { 500 };
        // The phone leaves this long after taking the text, and comes back after awayFor (0: only when told).
        std::optional<std::chrono::milliseconds> awayAfter;
        std::chrono::milliseconds awayFor { 0 };
    };

    std::chrono::milliseconds settleAfter { 300 };
    Rule fallback;
    QMap<QString, Rule> recipients;

    Rule ruleFor(const QString &address) const { return recipients.value(address, fallback); }

    // An empty path gives the default scenario: every text sent. A file that cannot be read or parsed is an
    // error, so a test never runs on a scenario it did not mean.
    static std::optional<PhoneScenario> load(const QString &path, QString *error);
};
