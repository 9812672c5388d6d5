#pragma once

#include <QString>
#include <optional>

// The system label a phone label's text stands for: one of ContactStore's label constants, whether the text
// is the address book's stored form ("_$!<Mobile>!$_", "iPhone") or the name it is shown by ("mobile",
// "cell", in any letter case), as exports and synced accounts write it. None for any other text, which is
// the user's own label. Both the vCard reader and the macOS store read labels through this, so a number is
// ranked and shown the same whichever address book it came from.
std::optional<QString> systemPhoneLabel(const QString &text);
