#pragma once

#include <QString>

// The application's data folder ("Parlane" in the per-user data folder) and the places inside it. Each is
// worked out once, on first use: the data folder takes over a legacy "Brevatto" folder beside it and is
// created; the logs folder is created.
class AppFolder
{
public:
    static QString path();
    static QString configFile();
    static QString logsFolder();
    static QString contactsFolder();

    // Chooses the per-user data folder that holds "Parlane" (the application's wiring and tests decide;
    // by default the desktop's per-user data folder). Forgets the locations worked out so far.
    static void setApplicationSupportFolder(const QString &folder);
    static QString applicationSupportFolder();
};
