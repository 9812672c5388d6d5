#include "BenchData.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>

// Generates the benchmark data once: address books, the history, run logs.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Generates the data the Parlane benchmarks run on."));
    cli.addHelpOption();
    BenchData::Options d;
    const QCommandLineOption out({ QStringLiteral("o"), QStringLiteral("out") }, QStringLiteral("Data root."),
        QStringLiteral("dir"), QStringLiteral("bench-data"));
    const QCommandLineOption people(QStringLiteral("people"), QStringLiteral("Contacts in the large address book."),
        QStringLiteral("n"), QString::number(d.people));
    const QCommandLineOption lists(QStringLiteral("groups"), QStringLiteral("Groups in the large address book."),
        QStringLiteral("n"), QString::number(d.lists));
    const QCommandLineOption smallPeople(QStringLiteral("small-people"),
        QStringLiteral("Contacts in the small address book."), QStringLiteral("n"), QString::number(d.smallPeople));
    const QCommandLineOption smallGroups(QStringLiteral("small-groups"),
        QStringLiteral("Groups in the small address book."), QStringLiteral("n"), QString::number(d.smallGroups));
    const QCommandLineOption tinyPeople(QStringLiteral("tiny-people"),
        QStringLiteral("Contacts in the smallest address book."), QStringLiteral("n"), QString::number(d.tinyPeople));
    const QCommandLineOption tinyGroups(QStringLiteral("tiny-groups"),
        QStringLiteral("Groups in the smallest address book."), QStringLiteral("n"), QString::number(d.tinyGroups));
    const QCommandLineOption messages(QStringLiteral("messages"), QStringLiteral("Messages in the history."),
        QStringLiteral("n"), QString::number(d.messages));
    const QCommandLineOption smallMessages(QStringLiteral("small-messages"),
        QStringLiteral("Messages in the smaller history."), QStringLiteral("n"), QString::number(d.smallMessages));
    const QCommandLineOption handles(QStringLiteral("handles"), QStringLiteral("Handles in the history."),
        QStringLiteral("n"), QString::number(d.handles));
    const QCommandLineOption logEntries(QStringLiteral("log-entries"), QStringLiteral("Lines of the large run log."),
        QStringLiteral("n"), QString::number(d.logEntries));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Generate even when the data is there."));
    cli.addOptions({ out, people, lists, smallPeople, smallGroups, tinyPeople, tinyGroups, messages, smallMessages, handles,
        logEntries, force });
    cli.process(app);

    d.people = cli.value(people).toInt();
    d.lists = cli.value(lists).toInt();
    d.smallPeople = cli.value(smallPeople).toInt();
    d.smallGroups = cli.value(smallGroups).toInt();
    d.tinyPeople = cli.value(tinyPeople).toInt();
    d.tinyGroups = cli.value(tinyGroups).toInt();
    d.messages = cli.value(messages).toLongLong();
    d.smallMessages = cli.value(smallMessages).toLongLong();
    d.handles = cli.value(handles).toInt();
    d.logEntries = cli.value(logEntries).toInt();
    d.smallLogEntries = std::min(d.smallLogEntries, d.logEntries);
    try {
        BenchData(cli.value(out)).generate(d, cli.isSet(force));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
