#pragma once

#include <QString>

// Where the generated data lives under the data root (build-bench/bench-data), and its generation. Each
// address-book size has a home of its own for each history size, laid out as the application finds a real
// one: the data folder $HOME/.local/share/Parlane with its contacts and logs folders, and the history at
// $HOME/Library/Messages/chat.db (a link to one of the shared histories).
class BenchData
{
public:
    struct Options
    {
        int people = 5000;
        int lists = 100;
        int smallPeople = 2000;
        int smallGroups = 40;
        int tinyPeople = 500;
        int tinyGroups = 10;
        qint64 messages = 1000000;
        qint64 smallMessages = 100000; // the same people and chats, shorter conversations
        int handles = 3000;
        int logEntries = 10000;
        int smallLogEntries = 1000;
    };

    explicit BenchData(QString root);

    QString root() const { return m_root; }
    QString historyFile() const; // the large history
    QString historyFile(qint64 messages) const;
    QString home(int people) const; // with the large history
    QString home(int people, qint64 messages) const;
    static QString supportFolder(const QString &home); // $HOME/.local/share
    static QString dataFolder(const QString &home);
    static QString contactsFolder(const QString &home);
    static QString logsFolder(const QString &home);

    // The run name whose log the list load reads (a few runs' worth), and the two large logs.
    static QString listRunName() { return QStringLiteral("Bench run"); }
    static QString bigLogRunName() { return QStringLiteral("Spring party 2025-03-14"); }
    static QString smallLogRunName() { return QStringLiteral("Autumn party 2024-10-05"); }
    // The sending number the prepared settings choose.
    static QString senderNumber();

    bool isComplete(const Options &options) const;
    // Generates everything that is missing or was made with other options; prints progress to stderr.
    // Throws std::runtime_error.
    void generate(const Options &options, bool force = false) const;
    Options readOptions() const; // the options of the data on disk (defaults when there is none)

private:
    QString stampFile() const;
    static QString describe(const Options &options);

    QString m_root;
};
