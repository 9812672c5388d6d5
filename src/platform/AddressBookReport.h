#pragma once

#include <QList>
#include <QString>

// What an address book kept in folders was read from, and what of it was passed over: for the report
// that shows why a person is missing without opening the window.
struct AddressBookReport
{
    struct File
    {
        QString path;
        qint64 bytes = 0;
        qsizetype cards = 0; // person and group cards read from it
    };

    struct Folder
    {
        enum class State { Read, Missing, Unreadable };

        QString path;
        bool added = false; // one of the folders the user added, not the store's own or a collection
        State state = State::Read;
        QString problem; // why it could not be read; empty when it was
        // A folder of cards that is also a list; both empty for a folder that is not.
        QString collectionID;
        QString collectionName;
        QList<File> files;
    };

    struct Skipped
    {
        QString file;
        qsizetype line = 0; // where it first happened; 0 for the file as a whole
        QString reason;
        qsizetype count = 1;
    };

    QList<Folder> folders;
    QList<Skipped> skipped;
    qsizetype people = 0;
};
