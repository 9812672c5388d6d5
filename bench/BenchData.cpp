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

QString BenchData::historyFile() const
{
    return QDir(m_root).filePath(QStringLiteral("history/chat.db"));
}

QString BenchData::home(int people) const
{
    return QDir(m_root).filePath(QStringLiteral("home-%1").arg(people));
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
    const QJsonObject j { { QStringLiteral("people"), o.people }, { QStringLiteral("groups"), o.groups },
        { QStringLiteral("smallPeople"), o.smallPeople }, { QStringLiteral("smallGroups"), o.smallGroups },
        { QStringLiteral("messages"), o.messages }, { QStringLiteral("handles"), o.handles },
        { QStringLiteral("logEntries"), o.logEntries }, { QStringLiteral("smallLogEntries"), o.smallLogEntries },
        { QStringLiteral("format"), 2 } };
    return QString::fromUtf8(QJsonDocument(j).toJson(QJsonDocument::Compact));
}

bool BenchData::isComplete(const Options &options) const
{
    QFile f(stampFile());
    return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()) == describe(options)
        && QFileInfo::exists(historyFile());
}

BenchData::Options BenchData::readOptions() const
{
    Options o;
    QFile f(stampFile());
    if (!f.open(QIODevice::ReadOnly))
        return o;
    const QJsonObject j = QJsonDocument::fromJson(f.readAll()).object();
    o.people = j.value(QStringLiteral("people")).toInt(o.people);
    o.groups = j.value(QStringLiteral("groups")).toInt(o.groups);
    o.smallPeople = j.value(QStringLiteral("smallPeople")).toInt(o.smallPeople);
    o.smallGroups = j.value(QStringLiteral("smallGroups")).toInt(o.smallGroups);
    o.messages = qint64(j.value(QStringLiteral("messages")).toDouble(double(o.messages)));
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
    QElapsedTimer timer;
    timer.start();

    // The small address book is the first people of the large one, so both meet the same history.
    const int everyone = std::max(o.people, o.smallPeople);
    const Population population(everyone);

    for (const auto &[people, groups] :
        { std::pair { o.smallPeople, o.smallGroups }, std::pair { o.people, o.groups } }) {
        const QString h = home(people);
        const auto book = AddressBookWriter(population, people, groups).write(contactsFolder(h));
        say(QStringLiteral("address book of %1 people: %2 cards, %3 groups, %4 files, %5 KiB")
                .arg(people)
                .arg(book.cards)
                .arg(book.groups)
                .arg(book.files)
                .arg(book.bytes / 1024));
        const QString logs = logsFolder(h);
        QDir(logs).removeRecursively();
        const RunLogGenerator runLogs(population, people);
        runLogs.write(logs, listBatch(), 240);
        runLogs.write(logs, bigLogBatch(), o.logEntries);
        runLogs.write(logs, smallLogBatch(), o.smallLogEntries);
        QFile::remove(QDir(dataFolder(h)).filePath(QStringLiteral("config.json")));

        const QString link = QDir(h).filePath(QStringLiteral("Library/Messages/chat.db"));
        QDir().mkpath(QFileInfo(link).absolutePath());
        QFile::remove(link);
        if (!QFile::link(historyFile(), link))
            throw std::runtime_error("cannot link the history into " + h.toStdString());
    }

    HistoryGenerator::Options ho;
    ho.messages = o.messages;
    ho.handles = o.handles;
    QDir().mkpath(QFileInfo(historyFile()).absolutePath());
    const auto history = HistoryGenerator(population, o.people, ho).write(historyFile());
    say(QStringLiteral("history: %1 messages, %2 handles, %3 chats, longest thread %4, %5 MiB")
            .arg(history.messages)
            .arg(history.handles)
            .arg(history.chats)
            .arg(history.longestThread)
            .arg(history.bytes / (1024 * 1024)));

    QFile stamp(stampFile());
    if (!stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + stampFile().toStdString());
    stamp.write(describe(o).toUtf8());
    say(QStringLiteral("generated in %1 s").arg(timer.elapsed() / 1000.0, 0, 'f', 1));
}
