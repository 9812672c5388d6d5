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
    setPhoneRegion(m_config.phoneRegionText());
}

Settings::~Settings()
{
    flush();
}

void Settings::adopt(const AppConfig &config)
{
    const bool regionChanged = config.phoneRegion != m_config.phoneRegion;
    m_config = config;
    // Before anybody is told, so whoever reacts reads numbers in the new region.
    if (regionChanged)
        setPhoneRegion(m_config.phoneRegionText());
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
