#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What a run leaves outside the application, read straight from the files: the run log, the messages the
// Messages substitute recorded in the history, and the settings file. Written without the application's own
// readers, so a fault in them cannot hide a fault in what they read.
class OutsideRecords
{
public:
    struct LogRow
    {
        QString time, runName, name, phone, service, line, status, detail;
    };

    struct Message
    {
        qint64 rowid = 0;
        QString handle;
        QString service;
        QString line;
        QString text;
        bool fromMe = false;
        bool sent = false;
        bool delivered = false;
        qint64 error = 0;
        qint64 date = 0;
    };

    explicit OutsideRecords(QString home);

    QString dataFolder() const;
    QString historyFile() const;

    // The CSV file's rows after the header; `header` receives the first line as written.
    QList<LogRow> runLog(const QString &fileName, QString *header = nullptr) const;
    QStringList runLogFiles() const;
    // Messages from the user recorded after `sinceRowid`, oldest first.
    QList<Message> sentMessages(qint64 sinceRowid = 0) const;
    qint64 lastRowid() const;
    QJsonObject config() const;
    // optouts.json of the data folder.
    QJsonObject optOuts() const;

private:
    QString m_home;
};
