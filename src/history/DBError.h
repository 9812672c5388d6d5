#pragma once

#include <UserFacingError.h>

// A failure of the history reader.
class DBError : public UserFacingError
{
public:
    // Form: the history reads, but lacks a table or column the reader needs (a Messages of another
    // version); the message names what is missing.
    enum Kind { Open, Query, Form };
    DBError(Kind kind, QString message, bool busy = false)
        : UserFacingError(sentence(kind, message))
        , m_kind(kind)
        , m_message(std::move(message))
        , m_busy(busy)
    { }
    Kind kind() const { return m_kind; }
    // Messages held the database locked: the history is there and readable, just not this moment.
    bool busy() const { return m_busy; }
    QString message() const { return m_message; }

private:
    static QString sentence(Kind kind, const QString &message)
    {
        if (kind == Form)
            return QStringLiteral("This Messages history has a form Parlane doesn't know (") + message
                + QStringLiteral(").");
        return (kind == Open ? QStringLiteral("Couldn't open Messages history: ")
                             : QStringLiteral("Couldn't read Messages history: "))
            + message;
    }

    Kind m_kind;
    QString m_message;
    bool m_busy = false;
};
