#pragma once

#include "UserFacingError.h"

// A failure to reach the KDE Connect daemon or one of its phones over the session bus.
class KdeConnectError : public UserFacingError
{
public:
    // NotRunning: no daemon answers on the bus (not installed, not started, or gone).
    // UnknownDevice: the daemon does not know the phone, or has no SMS plugin loaded for it.
    // Call: the daemon answered a call with an error.
    enum Kind { NotRunning, UnknownDevice, Call };

    KdeConnectError(Kind kind, QString dbusError)
        : UserFacingError(sentence(kind, dbusError))
        , m_kind(kind)
        , m_dbusError(std::move(dbusError))
    { }
    Kind kind() const { return m_kind; }
    // The bus's own error name and text.
    QString dbusError() const { return m_dbusError; }

private:
    static QString sentence(Kind kind, const QString &dbusError)
    {
        switch (kind) {
        case NotRunning:
            break;
        case UnknownDevice:
            return QStringLiteral("KDE Connect doesn't know this phone any more. Pair it again, then try again.");
        case Call:
            return QStringLiteral("KDE Connect refused the request: ") + dbusError;
        }
        return QStringLiteral("KDE Connect isn't running. Start it, pair your phone, then try again.");
    }

    Kind m_kind;
    QString m_dbusError;
};
