#pragma once

#include "DesktopWorkspace.h"

// Desktop services on macOS: addresses (web pages, System Settings panes) open as on every desktop; the
// Messages application opens by its bundle identifier, and the application menu gets the Settings item
// with Command-comma that macOS users look for there.
class MacWorkspace : public DesktopWorkspace
{
public:
    explicit MacWorkspace(QObject *parent = nullptr);
    void openMessages() override;

private:
    void addSettingsMenuItem();
};
