#pragma once

#include <QString>

// `parlane --report [--json] [--runs] [--list NAME]`: prints what Parlane sees and exits, without a window
// (CommandLine tells when it is asked for).
// Exit status 0, or 2 with a sentence on standard error for input it cannot answer for: an unknown
// option, a list that isn't there, an address-book folder that can't be read (the report is printed all
// the same then).
namespace ReportCommand {

// Runs the report with its own application object (no window system needed), the history at
// `historyFile` and the registered numbers from `aliasesFile`, and answers the exit status.
int run(int argc, char **argv, const QString &historyFile, const QString &aliasesFile);

} // namespace ReportCommand
