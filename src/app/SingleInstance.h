#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

// One running copy of the application per data folder: two copies would each send under the same run name
// with logs of their own in memory, and text people twice. The first copy holds a lock file in the data
// folder and listens for later starts; a later start asks it to come to the front and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process now holds the data folder; it then answers later starts. A lock file that is
    // empty (a power cut just after it was made), unreadable, or names no process alive on this machine is a
    // leftover and is taken over.
    bool claim();
    // After a failed claim: the sentence for the user when the data folder cannot be written at all (no copy
    // is running then; none could have taken the lock).
    std::optional<QString> writeProblem() const { return m_writeProblem; }
    // For a process that could not claim: asks the running copy to bring its window to the front; false when
    // it did not answer within `timeout`.
    bool bringRunningToFront(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    QString lockFile() const { return m_lock.fileName(); }
    // The path of the socket later starts reach the running copy by: named from the data folder, in
    // $XDG_RUNTIME_DIR, else in the data folder. The server removes it when it goes.
    static QString serverName(const QString &dataFolder);

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    bool takeOverLeftover();

    QString m_folder;
    QString m_name;
    QLockFile m_lock;
    QLocalServer m_server;
    std::optional<QString> m_writeProblem;
};
