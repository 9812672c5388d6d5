#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The transport's failure: the script was not accepted. description() is the sentence to show.
class SendError : public std::exception
{
public:
    explicit SendError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }
    QString description() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
