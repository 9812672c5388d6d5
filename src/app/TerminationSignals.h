#pragma once

#include <QObject>
#include <QSocketNotifier>

// Turns SIGTERM, SIGINT and SIGHUP into a quit of the event loop, so a logout, `kill` or Ctrl+C ends the
// application the way closing its window does: what typing left unsaved is written, and the running copy's
// lock and socket are removed. One per process, made after the application object.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    QSocketNotifier *m_notifier = nullptr;
};
