#include "Settings.h"

#include "PhoneRegion.h"

#include <Clock.h>
#include <QPointer>

Settings::Settings(Clock &clock, AppConfig initial, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_config(std::move(initial))
{
    // Numbers written without a country code are read in the region of the settings, everywhere.
    usePhoneRegionOf(m_config);
}

Settings::~Settings()
{
    flush();
}

void Settings::adopt(const AppConfig &config)
{
    // Without a chosen region the sending number's country decides it.
    const bool regionChanged
        = config.phoneRegion != m_config.phoneRegion || config.senderNumber != m_config.senderNumber;
    m_config = config;
    // Before anybody is told, so whoever reacts reads numbers in the new region.
    if (regionChanged)
        usePhoneRegionOf(m_config);
}

void Settings::setConfig(const AppConfig &config)
{
    if (config == m_config)
        return;
    adopt(config);
    m_writePending = true;
    flush();
    emit configChanged();
}

void Settings::setConfigSoon(const AppConfig &config)
{
    if (config == m_config)
        return;
    adopt(config);
    if (!m_writePending) {
        m_writePending = true;
        writeLater(++m_generation);
    }
    emit configChanged();
}

void Settings::flush()
{
    if (!m_writePending)
        return;
    m_writePending = false;
    ++m_generation;
    QString problem;
    const bool written = m_config.save(&problem);
    const bool firstFailure = !written && !m_saveFailing;
    m_saveFailing = !written;
    if (firstFailure)
        emit saveFailed(problem);
}

QCoro::Task<> Settings::writeLater(quint64 generation)
{
    QPointer<Settings> self(this);
    co_await m_clock.sleep(kCoalesceWindow);
    if (!self || generation != m_generation)
        co_return;
    flush();
}

namespace {
// The record's field of that name when it holds a clock time; null otherwise.
QString AppConfig::*clockField(const QString &name)
{
    if (name == QLatin1String("sendingStart"))
        return &AppConfig::sendingStart;
    if (name == QLatin1String("sendingEnd"))
        return &AppConfig::sendingEnd;
    return nullptr;
}
} // namespace

QDateTime Settings::timeToday(const QString &clockText) const
{
    const qint64 minutes = minutesOfDay(clockText).value_or(600);
    const QDateTime now = m_clock.now().toLocalTime();
    // Out-of-range clock texts (25:00) cannot be formed today: the current time stands in.
    if (minutes < 0 || minutes >= 24 * 60)
        return now;
    QDateTime t(now.date(), QTime(int(minutes / 60), int(minutes % 60)));
    if (!t.isValid())
        return now;
    return t;
}

void Settings::setTimeFor(const QDateTime &time, const QString &field)
{
    const auto member = clockField(field);
    if (!member)
        return;
    const QTime local = time.toLocalTime().time();
    AppConfig c = m_config;
    c.*member
        = QString::asprintf("%02d:%02d", local.isValid() ? local.hour() : 0, local.isValid() ? local.minute() : 0);
    setConfig(c);
}
