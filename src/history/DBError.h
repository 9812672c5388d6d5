#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the history reader; description() is the sentence shown to the user.
class DBError : public std::exception
{
public:
    enum Kind { Open, Query };
    DBError(Kind kind, QString message)
        : m_kind(kind), m_message(std::move(message)), m_utf8(description().toUtf8())
    {
    }
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString description() const
    {
        return (m_kind == Open ? QStringLiteral("Couldn't open Messages history: ")
                               : QStringLiteral("Couldn't read Messages history: "))
            + m_message;
    }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};
