#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure whose description() is the sentence shown to the person using Parlane; what() is the same text
// for a log.
class UserFacingError : public std::exception
{
public:
    explicit UserFacingError(QString description)
        : m_description(std::move(description))
        , m_utf8(m_description.toUtf8())
    { }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};
