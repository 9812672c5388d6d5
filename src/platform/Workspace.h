#pragma once

#include <QUrl>

// The desktop services the model reaches: opening addresses, the Messages application, the settings
// window, quitting.
class Workspace
{
public:
    virtual ~Workspace() = default;
    virtual bool openUrl(const QUrl &url) = 0;
    virtual void openMessages() = 0;
    virtual void raiseSettingsWindow() = 0;
    virtual void quit() = 0;
};
