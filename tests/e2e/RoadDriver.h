#pragma once

#include "OutsideRecords.h"
#include "UiProbe.h"

#include <QMap>
#include <QString>

// The whole road of a run, walked in the real application window as a person would walk it on a fresh
// machine, with the Messages substitute playing Messages as a real process:
//
//   terms → Full Disk Access help (no history yet) → the history appears, Check Again → choose the number →
//   choose a list → check people → write a message with two versions and a note → Send → confirm with a
//   run name → the run goes, pauses on the wrong line, is resumed, falls back to SMS, checks its last sends
//   and finishes → Ann's reply shows in the activity list, Grace's "Stop" makes her one who can't be
//   texted, with "Allow again…" asking first → a second run under the same name sends nobody.
//
// Then the same road on a spreadsheet: a file dropped on the window, its columns chosen, a message with
// column placeholders and a fallback sent; the file edited and sorted the other way, a row added, and a run
// under the same name texts only the new person, the note kept.
//
// Then it checks what the run left outside the application: the run log's rows, the texts the substitute
// recorded, and config.json. A picture of the window is saved at every step.
class RoadDriver
{
public:
    // `home` is the application's home folder (the demo address book and settings are in place, no history
    // yet); `substitute` the Messages substitute; pictures go to `screenshots`.
    RoadDriver(QString home, QString substitute, QString screenshots);
    // Walks the road; returns the process exit code (0 when everything held).
    int run();

    // The text a person gets, worked out independently of the application: the version picked by the
    // 64-bit FNV-1a hash of the number, placeholders filled, trimmed.
    static QString expectedText(
        const QString &templateText, const QString &phone, const QString &firstName, const QString &note);

private:
    struct Person
    {
        QString name;
        QString firstName;
        QString phone;
    };

    void road();
    void firstStart();
    void chooseListAndPeople();
    void writeMessage();
    void sendAndConfirm(const QString &runName, int checked);
    void followTheRun();
    void repliesAndAStop();
    void checkOutsideRecords();
    void secondRunSendsNobody();
    void spreadsheetRoad();
    void sendSpreadsheetRun(int checked, const QString &runName);

    QString m_home;
    QString m_substitute;
    UiProbe m_ui;
    OutsideRecords m_records;
    QList<Person> m_people;
    QMap<QString, QString> m_notes; // by phone
    qint64 m_rowidBeforeRun = 0;
};
