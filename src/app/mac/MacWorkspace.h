#pragma once

#include "DesktopWorkspace.h"

// Desktop services on macOS: addresses (web pages, System Settings panes) open as on every desktop; the
// Messages application opens by its bundle identifier, and "About Parlane" is the system's standard panel,
// which reads the name, version and icon from the bundle.
class MacWorkspace : public DesktopWorkspace
{
public:
    using DesktopWorkspace::DesktopWorkspace;
    void openMessages() override;
    void showAboutPanel();
};
