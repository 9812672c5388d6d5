#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

class AliasSource;
class Clock;
class ContactsService;

// Input the report cannot answer for: a list that isn't there, a name that several lists share, a list
// that cannot be read. sentence() says so for a person to read.
class ReportError : public std::exception
{
public:
    explicit ReportError(QString sentence)
        : m_sentence(std::move(sentence))
        , m_utf8(m_sentence.toUtf8())
    { }
    QString sentence() const { return m_sentence; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_sentence;
    QByteArray m_utf8;
};

// What Parlane sees, gathered without a window, from the same places and by the same code the window
// uses: the data folder and the settings file, whether the history can be read and the sending numbers in
// it, every address-book folder with its files and what of them was passed over, the lists, and for one
// list every person as the recipients pane would show them. Reads only; writes nothing.
class Report
{
public:
    static constexpr int format = 1; // goes up when a field changes meaning or goes away

    // `aliases` may be null: no registered numbers then.
    Report(ContactsService &contacts, const AliasSource *aliases, Clock &clock);

    // The report as the JSON object the README documents. `list` is a list's name (in any letter case) or
    // its identifier; its people are told too. Throws ReportError.
    QJsonObject gather(const std::optional<QString> &list = std::nullopt);

    // The same report for a person to read.
    static QString text(const QJsonObject &report);
    // Sentences about the address-book folders that exist in the settings but cannot be read, or the
    // data folder's own that is there but cannot be read; empty when there are none.
    static QStringList problems(const QJsonObject &report);

private:
    ContactsService &m_contacts;
    const AliasSource *m_aliases;
    Clock &m_clock;
};
