#pragma once

#include "AppConfig.h"

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <qcoro/qcorotask.h>

class Clock;

// The settings record of the process and its one save path. Every change goes through setConfig(); a
// change made while typing (a template, a note) may instead go through setConfigSoon(), which updates the
// record at once and writes the file at most half a second later, so a keystroke does not rewrite the
// whole file. flush() writes what is pending; the application calls it when it quits, and the destructor
// calls it too, so a quit never loses a change and a crash loses at most the last half second of typing.
// A write that fails leaves the file as it was and the record in memory as it is; the next change writes
// the whole record again.
class Settings : public QObject
{
    Q_OBJECT
    // The screens' one save path: a record written here is saved at once.
    Q_PROPERTY(AppConfig config READ config WRITE setConfig NOTIFY configChanged)

public:
    static constexpr std::chrono::milliseconds kCoalesceWindow { 500 };

    Settings(Clock &clock, AppConfig initial, QObject *parent = nullptr);
    ~Settings() override;

    const AppConfig &config() const { return m_config; }
    // Writes the file now when the record changed (and anything still pending with it).
    void setConfig(const AppConfig &config);
    // Changes the record now; the file follows within kCoalesceWindow.
    void setConfigSoon(const AppConfig &config);
    void flush();
    bool writePending() const { return m_writePending; }

    // A clock-time text of the record (its quietStart, "20:00") as that time today by the clock; the current
    // time when the text does not read as a time of day.
    Q_INVOKABLE QDateTime timeToday(const QString &clockText) const;
    // Writes the hour and minute of `time` into the named clock-time field ("sendingStart", "sendingEnd").
    Q_INVOKABLE void setTimeFor(const QDateTime &time, const QString &field);

signals:
    void configChanged();
    // The file could not be written. Said once: not again for each change while writes keep failing, and
    // again only after one has succeeded.
    void saveFailed(const QString &problem);

private:
    // Takes the new record in memory, with what follows from it at once.
    void adopt(const AppConfig &config);
    QCoro::Task<> writeLater(quint64 generation);

    Clock &m_clock;
    AppConfig m_config;
    bool m_writePending = false;
    bool m_saveFailing = false;
    // A scheduled write belongs to the change that scheduled it; one that finds a later generation has
    // been overtaken by flush() and does nothing.
    quint64 m_generation = 0;
};
