#include "DesktopWorkspace.h"

#include <QCoreApplication>
#include <QDesktopServices>

bool DesktopWorkspace::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void DesktopWorkspace::openMessages() { }

void DesktopWorkspace::raiseSettingsWindow()
{
    emit settingsWindowRequested();
}

void DesktopWorkspace::quit()
{
    QCoreApplication::quit();
}
