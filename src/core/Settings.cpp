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
    m_config.save();
}

QCoro::Task<> Settings::writeLater(quint64 generation)
{
    QPointer<Settings> self(this);
    co_await m_clock.sleep(kCoalesceWindow);
    if (!self || generation != m_generation)
        co_return;
    flush();
}
