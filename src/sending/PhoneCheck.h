#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

class Clock;
class Runner;

// "Check with the Phone" after a run: asks the run's channel again what became of the texts it took without
// reporting them, then re-checks the run name's log with what it says. Only when the user asks, since the
// asking resets what other programs see of the phone.
class PhoneCheck : public QObject
{
    Q_OBJECT
    // The channel can be asked again, no run is under way, and the run name's log holds a text handed to the
    // phone that it has not reported.
    Q_PROPERTY(bool offered READ offered NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    // What the last check found, as the line under the button; empty before the first.
    Q_PROPERTY(QString result READ result NOTIFY changed)

public:
    PhoneCheck(Runner &runner, Clock &clock, QObject *parent = nullptr);

    bool offered() const;
    bool checking() const { return m_checking; }
    QString result() const { return m_result; }

    Q_INVOKABLE void check();
    QCoro::Task<> checkTask();
    // The runner was given another channel.
    void channelChanged() { emit changed(); }

signals:
    void changed();
    // A check is over, whatever it found.
    void finished();

private:
    int unreported() const;

    Runner &m_runner;
    Clock &m_clock;
    bool m_checking = false;
    QString m_result;
};
