// parlane-messages-sim: plays the Messages application on systems without it.
//
//   parlane-messages-sim [--home DIR]                  read one script on standard input, answer like osascript
//   parlane-messages-sim [--home DIR] seed-demo [--line NUMBER]...
//   parlane-messages-sim [--home DIR] scenario FILE    install a scenario and the numbers it registers
//   parlane-messages-sim [--home DIR] settle [--all]   apply the settlements due now (or all of them)
//   parlane-messages-sim [--home DIR] show             the history's messages, latest first
//
// The home folder is the user's unless --home names another; the history is Library/Messages/chat.db under
// it, the scenario messages-sim.json beside it.

#include "DemoSeed.h"
#include "HistoryWriter.h"
#include "Scenario.h"
#include "ScriptParser.h"
#include "ScriptReceiver.h"
#include "SettlementQueue.h"
#include "SimHome.h"

#include <AliasNumbers.h>
#include <HistoryTime.h>
#include <MessagesDB.h>
#include <PreferencesAliasSource.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <cstdio>

namespace {

void printErr(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

void printOut(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

Scenario loadScenario(const SimHome &home)
{
    QString error;
    Scenario s = Scenario::load(home.scenario(), &error);
    if (!error.isEmpty())
        printErr(QStringLiteral("parlane-messages-sim: ignoring %1: %2").arg(home.scenario(), error));
    // Without a scenario, texts leave from the first registered phone number, as on a Mac with one line.
    if (s.lines.isEmpty())
        s.lines = aliasNumbers(PreferencesAliasSource(home.aliases())).mid(0, 1);
    return s;
}

// The settler applies settlements as they fall due and exits when none are left. Only one runs per home
// (a lock file); before leaving it looks once more after letting go of the lock, so a settlement queued
// while it was on its way out is either seen by it or by the settler started for that settlement.
void startSettler(const SimHome &home)
{
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({ QStringLiteral("--home"), home.path(), QStringLiteral("settler") });
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setWorkingDirectory(QStringLiteral("/"));
    // Detached: the settler is reparented away from us, so no zombie is left behind whoever waits for whom.
    p.startDetached();
}

int runSettler(const SimHome &home)
{
    QLockFile lock(home.settlerLock());
    if (!lock.tryLock(0))
        return 0;
    try {
        HistoryWriter writer(home.history());
        SettlementQueue queue(home.settlements());
        while (true) {
            queue.applyDue(writer, nowMs());
            const std::optional<qint64> next = queue.nextDue();
            if (!next) {
                lock.unlock();
                if (!queue.nextDue() || !lock.tryLock(0))
                    return 0;
                continue;
            }
            // Short naps, so a settlement queued meanwhile with an earlier due time is not late.
            QThread::msleep(ulong(std::clamp<qint64>(*next - nowMs(), 5, 200)));
        }
    } catch (const std::exception &e) {
        printErr(QStringLiteral("parlane-messages-sim settler: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

int receiveScript(const SimHome &home)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        printErr(QStringLiteral("0:0: execution error: Can’t read the script. (-43)"));
        return 1;
    }
    const QByteArray bytes = in.readAll();
    QString script;
    try {
        script = ScriptParser::decode(bytes);
    } catch (const ScriptError &e) {
        printErr(e.osascriptLine());
        return 1;
    }
    const Scenario scenario = loadScenario(home);
    // A busy Messages keeps osascript waiting before it records the text or refuses it.
    if (const auto delay = ScriptReceiver::handOverDelay(scenario, script); delay.count() > 0)
        QThread::msleep(ulong(delay.count()));
    try {
        HistoryWriter writer(home.history());
        ScriptReceiver receiver(writer, scenario);
        const qint64 at = nowMs();
        const ScriptReceiver::Accepted accepted
            = receiver.receive(script, HistoryTime::fromDateTime(QDateTime::fromMSecsSinceEpoch(at)));
        if (accepted.settlement || accepted.reply) {
            SettlementQueue queue(home.settlements());
            if (accepted.settlement)
                queue.enqueue(accepted.rowid, writer.guidOf(accepted.rowid), at + accepted.settleAfter.count(),
                    *accepted.settlement);
            if (accepted.reply)
                queue.enqueueReply(accepted.handle, accepted.service, accepted.line, at + accepted.reply->after.count(),
                    accepted.reply->text);
            startSettler(home);
        }
        if (accepted.error) {
            printErr(accepted.error->osascriptLine());
            return 1;
        }
        return 0;
    } catch (const ScriptError &e) {
        printErr(e.osascriptLine());
        return 1;
    } catch (const std::exception &e) {
        printErr(
            QStringLiteral("0:0: execution error: Messages got an error: %1 (-1708)").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

int seedDemo(const SimHome &home, const QStringList &args)
{
    QStringList lines;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--line") && i + 1 < args.size()) {
            lines.append(args.at(++i));
        } else {
            printErr(QStringLiteral("seed-demo: unexpected %1").arg(args.at(i)));
            return 2;
        }
    }
    if (lines.isEmpty())
        lines = DemoSeed::defaultLines();
    QString error;
    if (!DemoSeed::seed(home, lines, QDateTime::currentDateTimeUtc(), &error)) {
        printErr(QStringLiteral("seed-demo: %1").arg(error));
        return 1;
    }
    return 0;
}

int installScenario(const SimHome &home, const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        printErr(QStringLiteral("scenario: %1: %2").arg(file, f.errorString()));
        return 1;
    }
    QString error;
    const std::optional<Scenario> s = Scenario::fromJson(f.readAll(), &error);
    if (!s) {
        printErr(QStringLiteral("scenario: %1: %2").arg(file, error));
        return 1;
    }
    if (!s->save(home.scenario()) || !s->saveAliases(home.aliases())) {
        printErr(QStringLiteral("scenario: couldn't write under %1").arg(home.path()));
        return 1;
    }
    return 0;
}

int settle(const SimHome &home, bool all)
{
    try {
        HistoryWriter writer(home.history());
        SettlementQueue queue(home.settlements());
        const int n = queue.applyDue(writer, all ? std::numeric_limits<qint64>::max() : nowMs());
        printOut(QStringLiteral("%1 settled, %2 waiting").arg(n).arg(queue.size()));
        return 0;
    } catch (const std::exception &e) {
        printErr(QStringLiteral("settle: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

int show(const SimHome &home)
{
    try {
        MessagesDB db(home.history());
        const auto rows = db.query(QStringLiteral(
            "SELECT m.ROWID, h.id, m.service, m.destination_caller_id, m.is_from_me, m.is_sent, m.is_delivered, "
            "m.error, m.date, m.text FROM message m LEFT JOIN handle h ON h.ROWID = m.handle_id "
            "ORDER BY m.date DESC, m.ROWID DESC"));
        printOut(QStringLiteral("rowid\thandle\tservice\tline\tfrom_me\tsent\tdelivered\terror\tdate\ttext"));
        for (const MessagesDB::Row &row : rows) {
            QStringList cells;
            for (int i = 0; i < row.size(); ++i) {
                const MessagesDB::Value &v = row.at(i);
                if (i == 8 && std::holds_alternative<qint64>(v))
                    cells.append(HistoryTime::toDateTime(std::get<qint64>(v)).toUTC().toString(Qt::ISODate));
                else if (const QString *s = std::get_if<QString>(&v))
                    cells.append(QString(*s).replace(QLatin1Char('\n'), QLatin1String("\\n")));
                else if (const qint64 *n = std::get_if<qint64>(&v))
                    cells.append(QString::number(*n));
                else
                    cells.append(QString());
            }
            printOut(cells.join(QLatin1Char('\t')));
        }
        return 0;
    } catch (const DBError &e) {
        printErr(e.description());
        return 1;
    }
}

void usage()
{
    printErr(QStringLiteral("usage: parlane-messages-sim [--home DIR] [seed-demo [--line NUMBER]... | scenario FILE | "
                            "settle [--all] | show]\n"
                            "With no command, reads one Messages script on standard input."));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString homePath = QDir::homePath();
    if (args.value(0) == QLatin1String("--home")) {
        if (args.size() < 2) {
            usage();
            return 2;
        }
        homePath = args.at(1);
        args = args.mid(2);
    }
    const SimHome home(homePath);
    const QString command = args.value(0);
    if (command.isEmpty())
        return receiveScript(home);
    if (command == QLatin1String("seed-demo"))
        return seedDemo(home, args.mid(1));
    if (command == QLatin1String("scenario") && args.size() == 2)
        return installScenario(home, args.at(1));
    if (command == QLatin1String("settle") && args.size() <= 2)
        return settle(home, args.value(1) == QLatin1String("--all"));
    if (command == QLatin1String("settler"))
        return runSettler(home);
    if (command == QLatin1String("show"))
        return show(home);
    usage();
    return 2;
}
