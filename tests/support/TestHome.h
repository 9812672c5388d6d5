#pragma once

#include <QDir>
#include <QTemporaryDir>

// A throw-away home folder for one test: the data folder and the history live inside it.
class TestHome
{
public:
    TestHome();
    QString path() const { return m_dir.path(); }
    QString supportFolder() const { return QDir(path()).filePath(QStringLiteral("share")); }
    QString dataFolder() const { return QDir(supportFolder()).filePath(QStringLiteral("Parlane")); }
    QString configFile() const { return QDir(dataFolder()).filePath(QStringLiteral("config.json")); }
    QString logsFolder() const { return QDir(dataFolder()).filePath(QStringLiteral("logs")); }
    QString contactsFolder() const { return QDir(dataFolder()).filePath(QStringLiteral("contacts")); }
    QString historyFile() const { return QDir(path()).filePath(QStringLiteral("Library/Messages/chat.db")); }

private:
    QTemporaryDir m_dir;
};
