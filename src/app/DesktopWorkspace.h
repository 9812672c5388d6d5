#pragma once

#include <QObject>
#include <Workspace.h>

// Desktop services on Linux: addresses open in the default browser; the settings window is raised by
// whichever screen listens to settingsWindowRequested.
class DesktopWorkspace : public QObject, public Workspace
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool openUrl(const QUrl &url) override;
    void openMessages() override;
    void raiseSettingsWindow() override;
    void quit() override;

signals:
    void settingsWindowRequested();
};
