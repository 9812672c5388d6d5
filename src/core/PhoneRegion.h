#pragma once

#include <QList>
#include <QString>

struct AppConfig;

// The region whose numbers may be written without a country code. It is one setting of the whole process,
// read by normalisation, display and the history's lookup forms on any thread; the application sets it from
// the settings when they load and whenever they change.

// Takes an ISO 3166 two-letter code in either case; an empty or unknown code means defaultPhoneRegion().
void setPhoneRegion(const QString &region);
// Two capital letters.
QString phoneRegion();
// The territory of the default locale when numbers there have rules, else the United States.
QString defaultPhoneRegion();
// The region in force when none is chosen: the country of the sending number when one is known (the
// locale's territory where it shares that country code, so Canada stays Canada), else defaultPhoneRegion().
QString automaticPhoneRegion(const QString &sendingNumber);
// Sets the region from the settings: the chosen region when it is one numbers can be read for, else
// automaticPhoneRegion() of the sending number, decided when the region is first read. The window's
// settings and the report both call it.
void usePhoneRegionOf(const AppConfig &config);
// Whether the region is one of the North American Numbering Plan's, where numbers keep the forms they
// had before numbers of other countries were understood.
bool isNorthAmericanRegion(const QString &region);

// The region and its North American flag as one reading, for code that needs both to agree.
struct PhoneRegionState
{
    QString code;
    bool northAmerican = false;
};
PhoneRegionState currentPhoneRegion();

struct PhoneRegionName
{
    QString code;
    QString name;
};
// Every region numbers can be read for, with its English name, sorted by name.
QList<PhoneRegionName> phoneRegionNames();
// The English name of a region ("United Kingdom"), its code where there is no name; empty for no region.
QString phoneRegionName(const QString &code);
