#include "ReportCommand.h"

#include "CommandLine.h"
#include "Report.h"

#include <AppFolder.h>
#include <ContactsService.h>
#include <MessagesDB.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <SystemClock.h>
#ifdef Q_OS_MACOS
#include <MacAliasSource.h>
#include <MacContactStore.h>
#else
#include <PreferencesAliasSource.h>
#include <VCardContactStore.h>
#endif
#include <cstdio>

namespace {

void write(FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

int badInput(const QString &sentence)
{
    write(stderr, sentence + '\n');
    return 2;
}

} // namespace

int ReportCommand::run(int argc, char **argv, const QString &historyFile, const QString &aliasesFile)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Parlane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Parlane"));
    QCoreApplication::setApplicationVersion(CommandLine::version());

    QCommandLineParser parser;
    const QCommandLineOption report(QStringLiteral("report"), QStringLiteral("Print what Parlane sees."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print it as JSON."));
    const QCommandLineOption list(
        QStringLiteral("list"), QStringLiteral("Also tell every person of the list NAME."), QStringLiteral("NAME"));
    const QCommandLineOption runs(
        QStringLiteral("runs"), QStringLiteral("Also tell every run name of the logs folder with its counts."));
    parser.addOptions({ report, json, list, runs });
    if (!parser.parse(QCoreApplication::arguments()))
        return badInput(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return badInput(QStringLiteral("The report takes no other arguments than --json, --runs and --list NAME."));
    if (!parser.isSet(report))
        return badInput(QStringLiteral("--json, --runs and --list go with --report."));
    if (parser.values(list).size() > 1)
        return badInput(QStringLiteral("The report tells of one list at a time."));

    MessagesDB::setLocation(historyFile);
#ifdef Q_OS_MACOS
    Q_UNUSED(aliasesFile)
    const MacAliasSource aliases;
    ContactsService contacts(std::make_unique<MacContactStore>());
#else
    const PreferencesAliasSource aliases(aliasesFile);
    ContactsService contacts(std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
#endif
    SystemClock clock;
    Report gathering(contacts, &aliases, clock);
    QJsonObject result;
    try {
        result = gathering.gather(
            parser.isSet(list) ? std::optional<QString>(parser.value(list)) : std::nullopt, parser.isSet(runs));
    } catch (const ReportError &e) {
        return badInput(e.description());
    }
    write(stdout,
        parser.isSet(json) ? QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Indented))
                           : Report::text(result));
    const QStringList problems = Report::problems(result);
    for (const QString &p : problems)
        write(stderr, p + '\n');
    return problems.isEmpty() ? 0 : 2;
}
