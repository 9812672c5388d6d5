// parlane-fake-phone: an Android phone with the desktop daemon's SMS plugin, for tests.
//
//   parlane-fake-phone --port PORT [--id ID] [--name NAME] [--scenario FILE] [--record FILE] [--keys DIR]
//                      [--without-sms]
//
// The phone connects to the daemon listening on PORT of this machine, pairs, and answers the SMS packets as
// the scenario says (PhoneScenario.h). DIR keeps its key, certificate and pairing across its runs; without
// it the phone is new on every start. Standard output carries one JSON object per line for everything it does;
// the record file gets one line per text it was asked to send. Commands on standard input, one a line:
//   away                   leave (the connection drops)
//   back [PORT]            come back (to the daemon on PORT, when it listens elsewhere now)
//   unpair                 end the pairing
//   reply ADDRESS TEXT     a message from ADDRESS arrives
//   quit

#include "FakePhone.h"
#include "PhoneCertificate.h"
#include "PhoneScenario.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption port(u"port"_s, u"The daemon's TCP port."_s, u"port"_s);
    const QCommandLineOption id(u"id"_s, u"The phone's device id."_s, u"id"_s, u"fakephone0000000001"_s);
    const QCommandLineOption name(u"name"_s, u"The phone's name."_s, u"name"_s, u"Pixel 7"_s);
    const QCommandLineOption scenario(u"scenario"_s, u"What the phone does with each text."_s, u"file"_s);
    const QCommandLineOption record(u"record"_s, u"Where the texts asked for are appended."_s, u"file"_s);
    const QCommandLineOption keys(u"keys"_s, u"The folder of the phone's key, certificate and pairing."_s, u"dir"_s);
    const QCommandLineOption withoutSms(
        u"without-sms"_s, u"A phone whose SMS permission is off: it offers no SMS packets."_s);
    parser.addOptions({ port, id, name, scenario, record, keys, withoutSms });
    parser.process(app);

    bool portOk = false;
    const quint16 daemonPort = parser.value(port).toUShort(&portOk);
    if (!portOk) {
        std::fputs("parlane-fake-phone: --port is required\n", stderr);
        return 2;
    }
    QString error;
    const std::optional<PhoneScenario> s = PhoneScenario::load(parser.value(scenario), &error);
    if (!s) {
        std::fprintf(stderr, "parlane-fake-phone: %s: %s\n", qPrintable(parser.value(scenario)), qPrintable(error));
        return 2;
    }
    // Without a folder of its own the phone is new on every start: a stale pairing of an earlier daemon would
    // keep it from asking this one.
    QTemporaryDir scratch;
    const QString keyFolder = parser.isSet(keys) ? parser.value(keys) : scratch.path();
    const std::optional<PhoneCertificate> certificate
        = PhoneCertificate::loadOrMake(keyFolder, parser.value(id), &error);
    if (!certificate) {
        std::fprintf(stderr, "parlane-fake-phone: %s\n", qPrintable(error));
        return 2;
    }

    FakePhone phone({ parser.value(id), parser.value(name), !parser.isSet(withoutSms) }, *certificate, *s,
        parser.value(record), QDir(keyFolder).filePath(u"paired"_s));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // The test that drives the phone is gone: so is the phone.
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(chunk, qsizetype(n));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            const QString command = line.section(u' ', 0, 0);
            if (command == u"away")
                phone.goAway();
            else if (command == u"back")
                phone.comeBack(line.section(u' ', 1, 1).toUShort());
            else if (command == u"unpair")
                phone.unpair();
            else if (command == u"reply")
                phone.receive(line.section(u' ', 1, 1), line.section(u' ', 2));
            else if (command == u"quit")
                app.quit();
        }
    });
    phone.connectTo(daemonPort);
    return app.exec();
}
