#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the history reader; description() is the sentence shown to the user.
class DBError : public std::exception
{
public:
    // Form: the history reads, but lacks a table or column the reader needs (a Messages of another
    // version); the message names what is missing.
    enum Kind { Open, Query, Form };
    DBError(Kind kind, QString message, bool busy = false)
        : m_kind(kind), m_message(std::move(message)), m_busy(busy), m_utf8(description().toUtf8())
    {
    }
    Kind kind() const { return m_kind; }
    // Messages held the database locked: the history is there and readable, just not this moment.
    bool busy() const { return m_busy; }
    QString message() const { return m_message; }
    QString description() const
    {
        if (m_kind == Form)
            return QStringLiteral("This Messages history has a form Parlane doesn't know (") + m_message
                + QStringLiteral(").");
        return (m_kind == Open ? QStringLiteral("Couldn't open Messages history: ")
                               : QStringLiteral("Couldn't read Messages history: "))
            + m_message;
    }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_message;
    bool m_busy = false;
    QByteArray m_utf8;
};
