#pragma once

#include <KdeConnectDevice.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <qcoro/qcorotask.h>

class Runner;
class Settings;

// Which channel a run's texts go through, as Settings and the sender setup offer it: Messages, or one of the
// user's paired Android phones that can send texts by KDE Connect. The choice is the settings' sendingPhone;
// it does not change during a run.
class ChannelChoice : public QObject
{
    Q_OBJECT
    // Whether phones can be offered at all on this system.
    Q_PROPERTY(bool offered READ offered CONSTANT)
    // The entries to choose from, Messages first: each a map of `deviceId` (empty for Messages) and `text`.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    // The phones of `entries` alone.
    Q_PROPERTY(QVariantList phoneEntries READ phoneEntries NOTIFY entriesChanged)
    // The entry of the current choice in `entries`.
    Q_PROPERTY(int chosenIndex READ chosenIndex NOTIFY entriesChanged)
    Q_PROPERTY(bool phoneChosen READ phoneChosen NOTIFY entriesChanged)
    // Why no phone is offered (the daemon is not running), or empty.
    Q_PROPERTY(QString problem READ problem NOTIFY entriesChanged)

public:
    // The paired, reachable phones that can send texts; throws a UserFacingError when none can be asked.
    using PhoneLister = std::function<QCoro::Task<QList<KdeConnectDevice>>()>;

    // `phones` empty: this system offers Messages alone.
    ChannelChoice(Settings &settings, Runner &runner, PhoneLister phones, QObject *parent = nullptr);

    bool offered() const { return bool(m_phones); }
    QVariantList entries() const;
    QVariantList phoneEntries() const { return entries().mid(1); }
    int chosenIndex() const;
    bool phoneChosen() const;
    QString problem() const { return m_problem; }

    // "Send with: Pixel 7 (KDE Connect)"
    static QString phoneText(const QString &name);

    // Asks the daemon for the phones again.
    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshTask();
    // `deviceId` empty chooses Messages. Ignored during a run.
    Q_INVOKABLE void choose(const QString &deviceId);

signals:
    void entriesChanged();

private:
    Settings &m_settings;
    Runner &m_runner;
    PhoneLister m_phones;
    QList<KdeConnectDevice> m_found;
    QString m_problem;
    quint64 m_reading = 0;
};
