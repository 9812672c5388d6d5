#pragma once

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class Clock;
class Settings;
class Workspace;

// What the screens ask of the desktop: the system's settings panes, the Messages application, a web page,
// the settings window, quitting; and the application's clock, for drawings that follow it. The
// application makes one over its seams.
class Desktop : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the desktop.")

public:
    // Without a workspace (a test that needs none) the requests go nowhere.
    Desktop(Workspace *workspace, Clock &clock, Settings &settings, QObject *parent = nullptr);

    Q_INVOKABLE void openFullDiskAccessSettings();
    Q_INVOKABLE void openContactsSettings();
    Q_INVOKABLE void openSettingsWindow();
    Q_INVOKABLE void openMessagesApplication();
    Q_INVOKABLE void openAddress(const QString &address);
    // Writes what typing left unsaved, then quits.
    Q_INVOKABLE void quit();
    // The current time by the application's clock.
    Q_INVOKABLE QDateTime now() const;

private:
    Workspace *m_workspace;
    Clock &m_clock;
    Settings &m_settings;
};
