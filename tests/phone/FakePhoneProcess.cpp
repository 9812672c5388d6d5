/*
 * Runs the program at PARLANE_FAKE_PHONE_PATH as a child process and talks to it in lines:
 * commands go to its standard input, and events come back as one JSON object per line. start()
 * comes first; after that waitFor() and events() gather output into m_events, which this code only
 * appends to, so an index once returned stays valid. recorded() reads the record file in the
 * folder instead of the pipe.
 */
#include "FakePhoneProcess.h"

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

FakePhoneProcess::FakePhoneProcess(QString folder, QString deviceId, QString name)
    : m_folder(std::move(folder))
    , m_deviceId(std::move(deviceId))
    , m_name(std::move(name))
{ }

FakePhoneProcess::~FakePhoneProcess()
{
    stop();
}

// `error` must not be null, as it is written on each failure path.
bool FakePhoneProcess::start(
    quint16 daemonPort, const QByteArray &scenarioJson, QString *error, const QStringList &options)
{
    const QDir folder(m_folder);
    folder.mkpath(QStringLiteral("."));
    QStringList arguments { QStringLiteral("--port"), QString::number(daemonPort), QStringLiteral("--id"), m_deviceId,
        QStringLiteral("--name"), m_name, QStringLiteral("--keys"), folder.filePath(QStringLiteral("keys")),
        QStringLiteral("--record"), folder.filePath(QStringLiteral("record.jsonl")) };
    if (!scenarioJson.isEmpty()) {
        // The file is closed, and so flushed, at the end of this block, before the process starts
        // and can read it.
        QFile scenario(folder.filePath(QStringLiteral("scenario.json")));
        if (!scenario.open(QIODevice::WriteOnly) || scenario.write(scenarioJson) < 0) {
            *error = scenario.errorString();
            return false;
        }
        arguments << QStringLiteral("--scenario") << scenario.fileName();
    }
    arguments << options;
    // Only standard error is passed through to the test's own; standard output stays readable for
    // events.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Must come before start(), since the modifier runs in the child before the program is
    // executed.
    dieWithTest(m_process);
    m_process.start(QStringLiteral(PARLANE_FAKE_PHONE_PATH), arguments);
    if (!m_process.waitForStarted(10000)) {
        *error = m_process.errorString();
        return false;
    }
    return true;
}

void FakePhoneProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    command("quit");
    // At worst this takes 13 s: 3 for "quit", then 5 after terminate and 5 after kill.
    if (!m_process.waitForFinished(3000))
        stopProcess(m_process);
}

void FakePhoneProcess::readEvents()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end;
    // Output arrives in arbitrary pieces, so an unfinished line stays in the buffer for the next
    // read. Lines that are not JSON objects are dropped.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QJsonDocument doc = QJsonDocument::fromJson(m_buffer.left(end));
        m_buffer.remove(0, end + 1);
        if (doc.isObject())
            m_events.append(doc.object());
    }
}

QList<QJsonObject> FakePhoneProcess::events()
{
    readEvents();
    return m_events;
}

qsizetype FakePhoneProcess::waitFor(
    const QString &event, int timeoutMs, qsizetype from, const std::function<bool(const QJsonObject &)> &match)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        readEvents();
        // Earlier events count too. Pass the last returned index plus one as `from` to wait for
        // the next event.
        for (qsizetype i = from; i < m_events.size(); ++i)
            if (m_events[i].value(u"event").toString() == event && (!match || match(m_events[i])))
                return i;
        // Checked after the search, so even a timeout of 0 looks once.
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return -1;
        // The test's own bus signals are delivered meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_process.waitForReadyRead(20);
    }
}

QList<QJsonObject> FakePhoneProcess::recorded() const
{
    QList<QJsonObject> texts;
    QFile f(QDir(m_folder).filePath(QStringLiteral("record.jsonl")));
    if (!f.open(QIODevice::ReadOnly))
        return texts;
    while (!f.atEnd()) {
        // A line that does not parse, such as one still being written, is skipped.
        const QJsonDocument doc = QJsonDocument::fromJson(f.readLine());
        if (doc.isObject())
            texts.append(doc.object());
    }
    return texts;
}

void FakePhoneProcess::command(const QByteArray &line)
{
    m_process.write(line + '\n');
    // Pushes the line out now instead of when the event loop next runs; it does not wait for an
    // answer.
    m_process.waitForBytesWritten(1000);
}
