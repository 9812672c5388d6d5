#pragma once

#include <QString>
#include <exception>

class ContactStoreError : public std::exception
{
public:
    explicit ContactStoreError(QString description)
        : m_description(std::move(description)), m_utf8(m_description.toUtf8())
    {
    }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};
