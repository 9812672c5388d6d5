/*
 * Builds the list of sending channels from the phones last found and the phone kept in the
 * settings, and writes the user's pick back to the settings. The list is put together anew at each
 * call, so it needs no updating of its own: a change of settings or a finished reading raises
 * entriesChanged, and whoever shows the list asks again. A reading waits for the phone lister
 * without blocking and replaces the found phones and the problem together.
 */
#include "ChannelChoice.h"

#include "Runner.h"

#include <QPointer>
#include <QVariantMap>
#include <Settings.h>
#include <UserFacingError.h>

ChannelChoice::ChannelChoice(Settings &settings, Runner &runner, PhoneLister phones, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_runner(runner)
    , m_phones(std::move(phones))
{
    connect(&m_settings, &Settings::configChanged, this, &ChannelChoice::entriesChanged);
}

QString ChannelChoice::phoneText(const QString &name)
{
    return QStringLiteral("Send with: ") + name + QStringLiteral(" (KDE Connect)");
}

QVariantList ChannelChoice::entries() const
{
    QVariantList out { QVariantMap { { QStringLiteral("deviceId"), QString() },
        { QStringLiteral("text"), QStringLiteral("Send with: Messages") } } };
    const auto add = [&out](const QString &id, const QString &name) {
        out.append(QVariantMap { { QStringLiteral("deviceId"), id }, { QStringLiteral("text"), phoneText(name) } });
    };
    bool chosenListed = false;
    const auto &chosen = m_settings.config().sendingPhone;
    for (const KdeConnectDevice &d : m_found) {
        add(d.id, d.name);
        chosenListed |= chosen && chosen->deviceId == d.id;
    }
    // The chosen phone stays offered while it is away, or the choice could not be shown.
    if (chosen && !chosenListed)
        add(chosen->deviceId, chosen->name);
    return out;
}

int ChannelChoice::chosenIndex() const
{
    const QVariantList list = entries();
    const QString id = m_settings.config().sendingPhoneId();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).toMap().value(QStringLiteral("deviceId")).toString() == id)
            return int(i);
    }
    // No entry has the chosen id: the first one, Messages, is shown.
    return 0;
}

bool ChannelChoice::phoneChosen() const
{
    return m_settings.config().sendingPhone.has_value();
}

void ChannelChoice::refresh()
{
    refreshTask();
}

QCoro::Task<> ChannelChoice::refreshTask()
{
    if (!m_phones)
        co_return;
    const QPointer<ChannelChoice> self(this);
    // Readings can overlap, and only the one started last may store its result: if reading 1 ends
    // after reading 2 began, it finds m_reading at 2 and is dropped.
    const quint64 reading = ++m_reading;
    QList<KdeConnectDevice> found;
    QString problem;
    try {
        QCoro::Task<QList<KdeConnectDevice>> listing = m_phones();
        found = co_await listing;
    } catch (const UserFacingError &e) {
        // `found` stays empty here, so after a failed reading only Messages and the chosen phone
        // are offered.
        problem = e.description();
    }
    // `self` is tested first because m_reading is a member, and the object may have gone during
    // the wait.
    if (!self || reading != m_reading)
        co_return;
    m_found = found;
    m_problem = problem;
    emit entriesChanged();
}

void ChannelChoice::choose(const QString &deviceId)
{
    if (m_runner.isActive())
        return;
    AppConfig c = m_settings.config();
    if (deviceId.isEmpty()) {
        c.sendingPhone.reset();
    } else {
        // The stored name serves a chosen phone that is away; a phone in m_found gives its current
        // name instead.
        QString name = c.sendingPhoneId() == deviceId ? c.sendingPhoneName() : QString();
        for (const KdeConnectDevice &d : std::as_const(m_found)) {
            if (d.id == deviceId)
                name = d.name;
        }
        c.sendingPhone = AppConfig::SendingPhone { deviceId, name };
    }
    m_settings.setConfig(c);
}
