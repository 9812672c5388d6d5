#pragma once

#include "NumberInfo.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <Worker.h>
#include <optional>
#include <qcoro/qcorotask.h>

class AliasSource;
class Clock;
class Settings;

// What the application knows of the Messages history: whether it can be read, why not, and the user's
// candidate sending numbers found in it. The check runs on a worker thread with a connection of its own;
// its result is applied here, on the GUI thread, in one step.
class HistoryAccess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool readable READ readable NOTIFY statusChanged)
    Q_PROPERTY(bool needsFullDiskAccess READ needsFullDiskAccess NOTIFY statusChanged)
    Q_PROPERTY(QString problemText READ problemText NOTIFY problemTextChanged)
    Q_PROPERTY(QString historyError READ historyError NOTIFY historyErrorChanged)
    Q_PROPERTY(QVariantList numbers READ numbersList NOTIFY numbersChanged)
    Q_PROPERTY(QDateTime numbersCheckedAt READ numbersCheckedAtValue NOTIFY numbersCheckedAtChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

public:
    // Unknown until the first check; Busy while Messages held the history locked at the last check (the
    // verdict before it stands: a lock is not a missing permission); NoAccess when it cannot be read;
    // UnknownForm when it reads but lacks a table or column the reader needs (no permission would help).
    enum class Status { Unknown, Ok, Busy, NoAccess, UnknownForm };
    Q_ENUM(Status)

    HistoryAccess(Settings &settings, Clock &clock, const AliasSource *aliases, QObject *parent = nullptr);
    ~HistoryAccess() override;

    Status status() const { return m_status; }
    // False only when the history could not be read; true before the first check, so that no warning shows
    // before start-up has looked.
    bool readable() const { return m_status != Status::NoAccess && m_status != Status::UnknownForm; }
    bool needsFullDiskAccess() const { return m_status == Status::NoAccess; }
    // What the warning strip says while the history cannot be used; empty while it can.
    QString problemText() const;
    QString historyError() const { return m_historyError; }
    const QList<NumberInfo> &numbers() const { return m_numbers; }
    QVariantList numbersList() const;
    std::optional<QDateTime> numbersCheckedAt() const { return m_numbersCheckedAt; }
    QDateTime numbersCheckedAtValue() const { return m_numbersCheckedAt.value_or(QDateTime()); }
    bool checking() const { return m_checking; }
    Clock &clock() const { return m_clock; }

    // Checks the history again and discovers the sending numbers; the result of a check that a newer one
    // overtook is dropped.
    Q_INVOKABLE void refreshHistory();
    QCoro::Task<> refreshTask();

    // Test hooks: states the screens are tested in.
    void setNumbers(const QList<NumberInfo> &numbers);
    void setAccess(Status status, const QString &error = QString());

signals:
    void statusChanged();
    void historyErrorChanged();
    void numbersChanged();
    void numbersCheckedAtChanged();
    void checkingChanged();
    void problemTextChanged();
    // A check found the history readable (after Unknown, NoAccess or Ok alike).
    void becameReadable();

private:
    void setDbError(const QString &error);
    void setNumbersCheckedAt(std::optional<QDateTime> at);
    void setChecking(bool on);

    Settings &m_settings;
    Clock &m_clock;
    const AliasSource *m_aliases;
    Status m_status = Status::Unknown;
    QString m_historyError;
    QList<NumberInfo> m_numbers;
    std::optional<QDateTime> m_numbersCheckedAt;
    bool m_checking = false;
    quint64 m_generation = 0;
    // Last, so it goes first: its destructor waits for a check still running.
    Worker m_worker;
};
