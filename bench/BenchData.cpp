#include "BenchData.h"

#include "AddressBookWriter.h"
#include "HistoryGenerator.h"
#include "Population.h"
#include "RunLogGenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <stdexcept>

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "bench-data: %s\n", qPrintable(text));
}

} // namespace

BenchData::BenchData(QString root)
    : m_root(QDir(root).absolutePath())
{ }

namespace {

// "1m", "100k": how the folders name a history size.
QString sizeLabel(qint64 messages)
{
    if (messages % 1000000 == 0)
        return QStringLiteral("%1m").arg(messages / 1000000);
    if (messages % 1000 == 0)
        return QStringLiteral("%1k").arg(messages / 1000);
    return QString::number(messages);
}

} // namespace

QString BenchData::historyFile() const
{
    return historyFile(readOptions().messages);
}

QString BenchData::historyFile(qint64 messages) const
{
    return QDir(m_root).filePath(QStringLiteral("history/chat-%1.db").arg(sizeLabel(messages)));
}

QString BenchData::home(int people) const
{
    return home(people, readOptions().messages);
}

QString BenchData::home(int people, qint64 messages) const
{
    return QDir(m_root).filePath(QStringLiteral("home-%1-%2").arg(people).arg(sizeLabel(messages)));
}

QString BenchData::supportFolder(const QString &home)
{
    return QDir(home).filePath(QStringLiteral(".local/share"));
}

QString BenchData::dataFolder(const QString &home)
{
    return QDir(supportFolder(home)).filePath(QStringLiteral("Parlane"));
}

QString BenchData::contactsFolder(const QString &home)
{
    return QDir(dataFolder(home)).filePath(QStringLiteral("contacts"));
}

QString BenchData::logsFolder(const QString &home)
{
    return QDir(dataFolder(home)).filePath(QStringLiteral("logs"));
}

QString BenchData::senderNumber()
{
    return HistoryGenerator::lines().first();
}

QString BenchData::stampFile() const
{
    return QDir(m_root).filePath(QStringLiteral("complete.json"));
}

QString BenchData::describe(const Options &o)
{
    const QJsonObject j { { QStringLiteral("people"), o.people }, { QStringLiteral("groups"), o.lists },
        { QStringLiteral("smallPeople"), o.smallPeople }, { QStringLiteral("smallGroups"), o.smallGroups },
        { QStringLiteral("tinyPeople"), o.tinyPeople }, { QStringLiteral("tinyGroups"), o.tinyGroups },
        { QStringLiteral("messages"), o.messages }, { QStringLiteral("smallMessages"), o.smallMessages },
        { QStringLiteral("handles"), o.handles }, { QStringLiteral("logEntries"), o.logEntries },
        { QStringLiteral("smallLogEntries"), o.smallLogEntries }, { QStringLiteral("format"), 2 } };
    return QString::fromUtf8(QJsonDocument(j).toJson(QJsonDocument::Compact));
}

bool BenchData::isComplete(const Options &options) const
{
    QFile f(stampFile());
    return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()) == describe(options)
        && QFileInfo::exists(historyFile(options.messages)) && QFileInfo::exists(historyFile(options.smallMessages));
}

BenchData::Options BenchData::readOptions() const
{
    Options o;
    QFile f(stampFile());
    if (!f.open(QIODevice::ReadOnly))
        return o;
    const QJsonObject j = QJsonDocument::fromJson(f.readAll()).object();
    o.people = j.value(QStringLiteral("people")).toInt(o.people);
    o.lists = j.value(QStringLiteral("groups")).toInt(o.lists);
    o.smallPeople = j.value(QStringLiteral("smallPeople")).toInt(o.smallPeople);
    o.smallGroups = j.value(QStringLiteral("smallGroups")).toInt(o.smallGroups);
    o.tinyPeople = j.value(QStringLiteral("tinyPeople")).toInt(o.tinyPeople);
    o.tinyGroups = j.value(QStringLiteral("tinyGroups")).toInt(o.tinyGroups);
    o.messages = qint64(j.value(QStringLiteral("messages")).toDouble(double(o.messages)));
    o.smallMessages = qint64(j.value(QStringLiteral("smallMessages")).toDouble(double(o.smallMessages)));
    o.handles = j.value(QStringLiteral("handles")).toInt(o.handles);
    o.logEntries = j.value(QStringLiteral("logEntries")).toInt(o.logEntries);
    o.smallLogEntries = j.value(QStringLiteral("smallLogEntries")).toInt(o.smallLogEntries);
    return o;
}

void BenchData::generate(const Options &o, bool force) const
{
    if (!force && isComplete(o))
        return;
    QFile::remove(stampFile());
    QDir().mkpath(m_root);
    // What an earlier layout or other sizes left behind: the homes and histories are all made again.
    const QDir root(m_root);
    for (const QString &old : root.entryList({ QStringLiteral("home-*") }, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(root.filePath(old)).removeRecursively();
    QDir(root.filePath(QStringLiteral("history"))).removeRecursively();
    QElapsedTimer timer;
    timer.start();

    // The smaller address books are the first people of the large one, so all of them meet the same history.
    const int everyone = std::max({ o.people, o.smallPeople, o.tinyPeople });
    const Population population(everyone);

    // Every size of address book with every size of history. The smaller history has the same people and
    // chats (same seed), with shorter conversations.
    for (const auto &[people, lists] : { std::pair { o.tinyPeople, o.tinyGroups },
             std::pair { o.smallPeople, o.smallGroups }, std::pair { o.people, o.lists } }) {
        for (const qint64 messages : { o.smallMessages, o.messages }) {
            const QString h = home(people, messages);
            const auto book = AddressBookWriter(population, people, lists).write(contactsFolder(h));
            say(QStringLiteral("%1: %2 cards, %3 groups, %4 files, %5 KiB")
                    .arg(QFileInfo(h).fileName())
                    .arg(book.cards)
                    .arg(book.lists)
                    .arg(book.files)
                    .arg(book.bytes / 1024));
            const QString logs = logsFolder(h);
            QDir(logs).removeRecursively();
            const RunLogGenerator runLogs(population, people);
            runLogs.write(logs, listRunName(), 240);
            runLogs.write(logs, bigLogRunName(), o.logEntries);
            runLogs.write(logs, smallLogRunName(), o.smallLogEntries);
            QFile::remove(QDir(dataFolder(h)).filePath(QStringLiteral("config.json")));

            const QString link = QDir(h).filePath(QStringLiteral("Library/Messages/chat.db"));
            QDir().mkpath(QFileInfo(link).absolutePath());
            QFile::remove(link);
            if (!QFile::link(historyFile(messages), link))
                throw std::runtime_error("cannot link the history into " + h.toStdString());
        }
    }

    for (const qint64 messages : { o.smallMessages, o.messages }) {
        HistoryGenerator::Options ho;
        ho.messages = messages;
        ho.handles = o.handles;
        const QString file = historyFile(messages);
        QDir().mkpath(QFileInfo(file).absolutePath());
        const auto history = HistoryGenerator(population, o.people, ho).write(file);
        say(QStringLiteral("history: %1 messages, %2 handles, %3 chats, longest thread %4, %5 MiB")
                .arg(history.messages)
                .arg(history.handles)
                .arg(history.chats)
                .arg(history.longestThread)
                .arg(history.bytes / (1024 * 1024)));
    }

    QFile stamp(stampFile());
    if (!stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + stampFile().toStdString());
    stamp.write(describe(o).toUtf8());
    say(QStringLiteral("generated in %1 s").arg(timer.elapsed() / 1000.0, 0, 'f', 1));
}
