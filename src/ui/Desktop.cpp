/*
 * Passes the screens' requests on to the workspace, the settings and the clock. The two privacy
 * panes get an address that suits the running system version and hand it to openAddress(), the
 * same path a web page takes. The workspace pointer is tested before each use because it may be
 * null.
 */
#include "Desktop.h"

#include <Clock.h>
#include <PrivacySettingsAddress.h>
#include <QLoggingCategory>
#include <QUrl>
#include <Settings.h>
#include <Workspace.h>

// The desktop's services are the ones the application asks for; their failures are logged under its
// category (parlane.app).
Q_LOGGING_CATEGORY(lcDesktop, "parlane.app", QtWarningMsg)

Desktop::Desktop(Workspace *workspace, Clock &clock, Settings &settings, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_clock(clock)
    , m_settings(settings)
{ }

void Desktop::openFullDiskAccessSettings()
{
    openAddress(privacySettingsAddress(QStringLiteral("Privacy_AllFiles"), QOperatingSystemVersion::current()));
}

void Desktop::openContactsSettings()
{
    openAddress(privacySettingsAddress(QStringLiteral("Privacy_Contacts"), QOperatingSystemVersion::current()));
}

void Desktop::openSettingsWindow()
{
    if (m_workspace)
        m_workspace->raiseSettingsWindow();
}

void Desktop::openMessagesApplication()
{
    if (m_workspace)
        m_workspace->openMessages();
}

void Desktop::openAddress(const QString &address)
{
    const QUrl url(address);
    // An invalid address is dropped silently; only a valid one that the workspace fails to open is
    // logged.
    if (!url.isValid() || !m_workspace)
        return;
    if (!m_workspace->openUrl(url))
        qCWarning(lcDesktop) << "could not open" << url.toString();
}

void Desktop::quit()
{
    // Flushed before the workspace is asked to quit, and also when there is no workspace.
    m_settings.flush();
    if (m_workspace)
        m_workspace->quit();
}

QDateTime Desktop::now() const
{
    return m_clock.now();
}
