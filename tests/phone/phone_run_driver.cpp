// parlane-phone-run-driver: a run through the phone, as the application makes it, in a process a test can
// kill at any moment.
//
//   parlane-phone-run-driver BUS SUPPORT DEVICE NAME RUNNAME PHONE...
//
// Sends "Hello from the run" to each PHONE under RUNNAME through the KDE Connect daemon on the bus at the
// address BUS, keeping its run log in the data folder under SUPPORT. Prints "paused" with the reason when the
// run pauses, and "done" with the finishing sentence at the end.

#include <AppFolder.h>
#include <CountingKeepAwake.h>
#include <KdeConnectChannel.h>
#include <KdeConnectClient.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <Runner.h>
#include <SequenceRandomSource.h>
#include <SystemClock.h>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 6) {
        std::fputs("usage: parlane-phone-run-driver BUS SUPPORT DEVICE NAME RUNNAME PHONE...\n", stderr);
        return 2;
    }
    AppFolder::setApplicationSupportFolder(QDir(args.at(1)).absolutePath());
    const QDBusConnection bus = QDBusConnection::connectToBus(args.at(0), QStringLiteral("phone-run-driver"));
    KdeConnectClient client(bus);
    SystemClock clock;
    SequenceRandomSource random;
    CountingKeepAwake awake;
    KdeConnectChannel channel(client, clock, args.at(2), args.at(3));
    Runner runner(channel, clock, random, awake);

    QList<Item> items;
    for (const QString &phone : args.mid(5))
        items.append({ QStringLiteral("Person ") + phone.right(3), phone, QStringLiteral("Hello from the run") });
    AppConfig config;
    config.delayMin = 0.3;
    config.delayMax = 0.3;
    config.verifyWait = 1;
    config.sendingStart.clear(); // any time of day
    QObject::connect(&runner, &Runner::stateChanged, &app, [&] {
        if (runner.state() == Runner::State::paused) {
            std::printf("paused %s\n", qUtf8Printable(runner.message()));
            std::fflush(stdout);
        }
        if (runner.state() == Runner::State::done) {
            std::printf("done %s\n", qUtf8Printable(runner.message()));
            std::fflush(stdout);
            app.quit();
        }
    });
    runner.start(args.at(4), items, config);
    return app.exec();
}
