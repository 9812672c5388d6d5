#pragma once

#include <QString>

// What `parlane` is asked on its command line, decided from the arguments alone: no application object
// and no display are needed to answer --help, --version or a mistake.
namespace CommandLine {

enum class Action {
    Window, // no options of Parlane's own: the window (Qt's own window options pass through)
    Report, // --report and its options, which ReportCommand reads
    Help, // -h or --help, also after --report
    Version, // --version
    Mistake, // an option Parlane doesn't know, or an argument it takes none of
};

struct Request
{
    Action action = Action::Window;
    // For a mistake: the sentence that says what was wrong.
    QString problem;
};

Request read(int argc, char **argv);

// "parlane" and the version the build was made as, X.Y.Z.
QString versionLine();
QString version();
// The usage text --help prints, ending in a line feed.
QString usage();

// Prints what --help, --version or a mistake asks for and answers the exit status: 0, or 2 for a mistake.
int answer(const Request &request);

} // namespace CommandLine
