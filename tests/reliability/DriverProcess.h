#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>

// The reliability driver as a real process: started with a mode, read line by line, and killed (SIGKILL,
// no chance to tidy up) whenever the test says. Only whole lines count as acknowledged.
class DriverProcess
{
public:
    explicit DriverProcess(QStringList arguments);
    ~DriverProcess();
    DriverProcess(const DriverProcess &) = delete;
    DriverProcess &operator=(const DriverProcess &) = delete;

    bool start();
    // Reads what arrives for `wait` of real time, then kills the process and collects the last lines.
    void killAfter(std::chrono::microseconds wait);
    // Waits until a line starting with `prefix` arrives (true) or `timeout` passes or the process ends.
    bool waitForLine(const QString &prefix, std::chrono::milliseconds timeout);
    // Waits for the process to end by itself; kills it when `timeout` passes first.
    bool waitForExit(std::chrono::milliseconds timeout);
    void write(const QString &line);

    const QStringList &lines() const { return m_lines; }
    QString errorOutput() const { return m_errors; }
    int exitCode() const { return m_process.exitCode(); }
    bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }

    static QString program();

private:
    void readAvailable();

    QProcess m_process;
    QStringList m_arguments;
    QByteArray m_partial;
    QStringList m_lines;
    QString m_errors;
    qsizetype m_seen = 0;
};
