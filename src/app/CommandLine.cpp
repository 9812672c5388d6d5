/*
 * Turns the argument list into one Request and prints the replies that need no window. read()
 * scans the line once from left to right, gathering what it finds instead of deciding at the first
 * word, and ranks the findings at the end: a mistake first, then the report, then a stray
 * argument, then the window. Help is the exception and returns as soon as it is met. answer() then
 * prints usage, version or problem and gives the exit status; for a window or a report it prints
 * nothing and returns 0.
 */
#include "CommandLine.h"

#include <QStringList>
#include <cstdio>
#include <optional>

#ifndef PARLANE_VERSION
#error "PARLANE_VERSION comes from the build (the project's version in CMakeLists.txt)"
#endif

namespace {

// Qt's own options of a window application, with whether each takes a value; Qt reads them with one dash
// or two. A session manager restoring the desktop starts applications with -session, for example.
struct QtOption
{
    const char *name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = { { "platform", true }, { "platformpluginpath", true }, { "platformtheme", true },
    { "plugin", true }, { "qwindowgeometry", true }, { "qwindowicon", true }, { "qwindowtitle", true },
    { "display", true }, { "geometry", true }, { "session", true }, { "style", true }, { "reverse", false },
    { "qmljsdebugger", false }, { "nograb", false }, { "dograb", false }, { "sync", false } };

// Expects an argument that begins with a dash, since one character is cut off even when there is
// none. "--platform=xcb" loses two dashes, then everything from "=" on, and "platform" is looked
// up. The result points into the constant table, or is null for an unknown name.
const QtOption *qtOption(const QString &argument)
{
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // -qmljsdebugger=port:1234 carries its value after "=".
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0)
        name.truncate(equals);
    for (const QtOption &o : kQtOptions) {
        // The whole name must match, in the same case: "-plat" or "-Platform" is not found and
        // read() reports it as an unknown option.
        if (name == QLatin1String(o.name))
            return &o;
    }
    return nullptr;
}

void write(FILE *to, const QString &text)
{
    // The output is UTF-8 whatever the locale, and the length comes from the encoded bytes: the
    // curly quotes of quoted() take three bytes each but one QChar.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

} // namespace

namespace CommandLine {

Request read(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    bool report = false;
    bool reportOption = false;
    std::optional<Request> mistake;
    // The report says itself that it takes no other arguments.
    std::optional<Request> stray;
    // Only the first mistake is kept. The scan goes on after it, so a later -h or --help still
    // gets the usage text.
    auto wrong = [&](const QString &sentence) {
        if (!mistake)
            mistake = Request { Action::Mistake, sentence };
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // Asking for help is answered whatever else the line holds.
        if (a == QLatin1String("-h") || a == QLatin1String("--help"))
            return { Action::Help, QString() };
        // The count covers the whole line, so --version is refused next to words before it as well
        // as after it.
        if (a == QLatin1String("--version")) {
            if (arguments.size() == 1)
                return { Action::Version, QString() };
            wrong(QStringLiteral("--version goes alone."));
        } else if (a == QLatin1String("--report")) {
            report = true;
        } else if (a == QLatin1String("--json") || a == QLatin1String("--runs")) {
            reportOption = true;
        } else if (a == QLatin1String("--list")) {
            // The next word is the list's name and is stepped over unread. Otherwise a name that
            // starts with a dash would be taken for an option and end as a mistake.
            reportOption = true;
            // The report says what is missing: it reads the options itself.
            if (i + 1 < arguments.size())
                ++i;
        } else if (a.startsWith(QLatin1String("--list="))) {
            reportOption = true;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            if (const QtOption *o = qtOption(a)) {
                // "-platform xcb" spends two words and "-platform=xcb" one. If the option is the
                // last word there is nothing to skip, and Qt is left to deal with it.
                if (o->takesValue && !a.contains(QLatin1Char('=')) && i + 1 < arguments.size())
                    ++i;
            } else {
                wrong(QStringLiteral("Parlane has no option %1.").arg(quoted(a)));
            }
        } else if (!stray) {
            // A lone "-" lands here too, because the option branch wants at least two characters.
            // Like the mistakes, only the first stray argument is kept.
            stray = Request { Action::Mistake, QStringLiteral("Parlane takes no argument %1.").arg(quoted(a)) };
        }
    }
    // Mistakes outrank the report: "--report --bogus" is answered here with the unknown option and
    // no report is made.
    if (mistake)
        return *mistake;
    // The report's own sentences tell what goes with what (--json without --report, a stray argument).
    if (report || reportOption)
        return { Action::Report, QString() };
    if (stray)
        return *stray;
    return { Action::Window, QString() };
}

QString version()
{
    // QStringLiteral takes a string literal, so the build must define the macro with its quotation
    // marks included.
    return QStringLiteral(PARLANE_VERSION);
}

QString versionLine()
{
    return QStringLiteral("parlane ") + version();
}

QString usage()
{
    return QStringLiteral(
        "Usage: parlane [--report [--json] [--runs] [--list NAME]]\n"
        "\n"
        "Sends the same personal text to many people you know, one at a time, from your own number.\n"
        "Without options it opens the window.\n"
        "\n"
        "  --report       print what Parlane sees and exit, without a window: the data folder, the settings,\n"
        "                 the Messages history, the sending numbers, the address book and its lists\n"
        "  --json         with --report: print it as JSON\n"
        "  --runs         with --report: also every run name of the logs folder with its counts\n"
        "  --list NAME    with --report: also every person of the list NAME (its name in any case, or its id)\n"
        "  -h, --help     print this and exit\n"
        "  --version      print the version and exit\n");
}

int answer(const Request &request)
{
    switch (request.action) {
    case Action::Help:
        write(stdout, usage());
        return 0;
    case Action::Version:
        write(stdout, versionLine() + QLatin1Char('\n'));
        return 0;
    case Action::Mistake:
        // The usage goes to stderr here and to stdout for --help, so a script that reads stdout
        // gets no usage text mixed into its data after a mistake.
        write(stderr, request.problem + QStringLiteral("\n\n") + usage());
        return 2;
    // Both cases are spelled out without a default label, which lets compilers warn when a new
    // Action is not handled here.
    case Action::Window:
    case Action::Report:
        break;
    }
    return 0;
}

} // namespace CommandLine
