#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <UserFacingError.h>
#include <optional>

class AliasSource;
class Clock;
class ContactsService;

// Input the report cannot answer for: a list that isn't there, a name that several lists share, a list
// that cannot be read.
class ReportError : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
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
    // its identifier; its people are told too. With `runs`, every run name of the logs folder is told with
    // its counts, as the Runs view shows them. Throws ReportError.
    QJsonObject gather(const std::optional<QString> &list = std::nullopt, bool runs = false);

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
