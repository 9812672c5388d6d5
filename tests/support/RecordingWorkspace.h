#pragma once

#include <QList>
#include <QUrl>
#include <Workspace.h>

class RecordingWorkspace : public Workspace
{
public:
    bool openUrl(const QUrl &url) override
    {
        urls.append(url);
        return true;
    }
    void openMessages() override { ++messagesOpened; }
    void raiseSettingsWindow() override { ++settingsRaised; }
    void quit() override { ++quits; }

    QList<QUrl> urls;
    int messagesOpened = 0;
    int settingsRaised = 0;
    int quits = 0;
};
