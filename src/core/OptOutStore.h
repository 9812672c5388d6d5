#pragma once

#include "OptOut.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The people who asked not to be texted, kept as optouts.json in the data folder:
//
//     {"format": 1, "optOuts": [{"phone": "+15551230001", "name": "Ann Lee", "reply": "STOP",
//       "replyTime": "2025-03-12T18:02:11.734Z", "notedAt": "2025-03-12T18:03:00.000Z",
//       "allowedAgainAt": "2025-03-20T09:00:00.000Z"}]}
//
// "allowedAgainAt" is there only once the user allowed the person again. Times are kept to the millisecond,
// as the history gives a reply's; one written in whole seconds stands for its whole second. The file holds
// one record per reply (copies of one reply read as one), is replaced whole and atomically on every change,
// and a file that is there but does not read is never written over: it is moved aside first, so the user's
// earlier records stay recoverable.
class OptOutStore
{
public:
    OptOutStore() = default;
    explicit OptOutStore(QList<OptOut> records)
        : m_records(std::move(records))
    { }

    static QString defaultPath();

    struct Read
    {
        QList<OptOut> records;
        // Where a damaged file was moved to; the records are then empty.
        std::optional<QString> keptAside;
        // Why it did not read, for the user.
        QString problem;
    };
    // Reads the file at `path`; a missing file is an empty store. A damaged one is renamed to
    // "<path>.damaged-<now as yyyyMMdd-HHmmss>". Touches the disk: not for the GUI thread.
    static Read read(const QString &path, const QDateTime &now);
    // Replaces the file with the records; nothing when it took them, else why not (the file is then as it was).
    static std::optional<QString> write(const QString &path, const QList<OptOut> &records);

    static QByteArray toJson(const QList<OptOut> &records);
    static std::optional<QList<OptOut>> fromJson(const QByteArray &json, QString *problem = nullptr);

    const QList<OptOut> &records() const { return m_records; }
    // The person's standing opt-out, if any.
    std::optional<OptOut> active(const QString &phone) const;
    // Whether a reply of that time is already accounted for: an opt-out noted for it, or one the user has
    // since allowed again. Only a newer reply can opt the person out again.
    bool known(const QString &phone, const QDateTime &replyTime) const;
    // Notes an opt-out; false when `known` already held.
    bool note(const OptOut &optOut);
    // Allows the person again, as of `at`; false when they were not opted out.
    bool allowAgain(const QString &phone, const QDateTime &at);

private:
    QList<OptOut> m_records;
};
