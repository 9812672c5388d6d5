#include "DriverProcess.h"

#include <QElapsedTimer>
#include <QThread>

DriverProcess::DriverProcess(QStringList arguments)
    : m_arguments(std::move(arguments))
{ }

DriverProcess::~DriverProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString DriverProcess::program()
{
    return QStringLiteral(PARLANE_DRIVER_PATH);
}

bool DriverProcess::start()
{
    m_process.setProgram(program());
    m_process.setArguments(m_arguments);
    m_process.start();
    return m_process.waitForStarted(10000);
}

void DriverProcess::readAvailable()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
}

void DriverProcess::killAfter(std::chrono::microseconds wait)
{
    QElapsedTimer t;
    t.start();
    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    while (t.nsecsElapsed() < ns && m_process.state() == QProcess::Running) {
        const qint64 left = (ns - t.nsecsElapsed()) / 1000000;
        if (left > 2)
            m_process.waitForReadyRead(int(left - 1));
        else
            QThread::usleep(200);
    }
    m_process.kill();
    m_process.waitForFinished(10000);
    readAvailable();
}

bool DriverProcess::waitForLine(const QString &prefix, std::chrono::milliseconds timeout)
{
    QElapsedTimer t;
    t.start();
    while (true) {
        readAvailable();
        for (; m_seen < m_lines.size(); ++m_seen) {
            if (m_lines.at(m_seen).startsWith(prefix)) {
                ++m_seen;
                return true;
            }
        }
        const qint64 left = timeout.count() - t.elapsed();
        if (left <= 0 || m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(int(std::min<qint64>(left, 100)));
    }
}

bool DriverProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const bool ended = m_process.waitForFinished(int(timeout.count()));
    if (!ended) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    readAvailable();
    return ended;
}

void DriverProcess::write(const QString &line)
{
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    m_process.waitForBytesWritten(5000);
}
