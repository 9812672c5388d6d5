// Runs one real send run, the way the application does, with short real-time pacing:
//
//   parlane-runner-driver HOME SIM BATCH COUNT
//
// HOME holds the data folder (share/Parlane) and the history (Library/Messages/chat.db); SIM is the
// Messages substitute, run with --home HOME for every text. COUNT people are texted, +15551000001 on.
// Exits 0 when the run has finished, after writing the run's last message on standard output.

#include <AppConfig.h>
#include <AppFolder.h>
#include <MessagesDB.h>
#include <MessagesTransport.h>
#include <ProcessScriptRunner.h>
#include <QCoreApplication>
#include <QDir>
#include <Runner.h>
#include <SystemClock.h>
#include <SystemRandomSource.h>
#include <cstdio>
#ifdef Q_OS_MACOS
#include <MacKeepAwake.h>
#else
#include <DBusKeepAwake.h>
#endif

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: parlane-runner-driver HOME SIM BATCH COUNT\n", stderr);
        return 2;
    }
    const QDir home(args.at(1));
    AppFolder::setApplicationSupportFolder(home.filePath(QStringLiteral("share")));
    MessagesDB::setLocation(home.filePath(QStringLiteral("Library/Messages/chat.db")));

    ProcessScriptRunner scripts(args.at(2), { QStringLiteral("--home"), home.path() });
    MessagesTransport transport(scripts);
    SystemClock clock;
    SystemRandomSource random;
#ifdef Q_OS_MACOS
    MacKeepAwake awake;
#else
    DBusKeepAwake awake;
#endif
    Runner runner(transport, clock, random, awake);

    AppConfig config;
    config.delayMin = 0.05;
    config.delayMax = 0.2;
    config.maxPerRun = 1000;
    config.maxFailures = 1000;
    config.sendingStart = QStringLiteral("00:00");
    config.sendingEnd = QStringLiteral("23:59");
    // No waiting for each record: every send is settled by the verification passes, fallbacks included.
    config.verifyWait = 0;

    QList<Item> items;
    const int count = args.at(4).toInt();
    for (int i = 1; i <= count; ++i) {
        items.append({ QStringLiteral("Person %1").arg(i), QStringLiteral("+1555100%1").arg(i, 4, 10, QLatin1Char('0')),
            QStringLiteral("Hello %1, see you \"soon\", friend").arg(i) });
    }

    QObject::connect(&runner, &Runner::stateChanged, &app, [&] {
        if (runner.state() == Runner::State::done) {
            std::fputs(qPrintable(runner.message() + QLatin1Char('\n')), stdout);
            app.quit();
        }
    });
    runner.start(args.at(3), items, config);
    return app.exec();
}
