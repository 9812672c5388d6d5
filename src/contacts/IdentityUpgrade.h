#pragma once

#include <AppConfig.h>
#include <QHash>
#include <QString>
#include <optional>

// The settings with what was stored under identifiers the address book used to give (the notes of
// people, the checks, templates and choice of lists) moved to the identifiers the same people and lists
// have now; `former` maps the one to the other (ContactsService::formerIdentifiers()). Nothing when there is
// nothing to move. An entry whose new place is taken stays where it is: nothing is overwritten or lost.
std::optional<AppConfig> withCurrentIdentifiers(const AppConfig &config, const QHash<QString, QString> &former);
