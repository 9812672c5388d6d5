#include "Report.h"

#include <AliasNumbers.h>
#include <AppConfig.h>
#include <AppFolder.h>
#include <Clock.h>
#include <ContactsService.h>
#include <ConversationLookup.h>
#include <MessagesDB.h>
#include <OptOutStore.h>
#include <Phone.h>
#include <PhoneRegion.h>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QSet>
#include <RecipientAnalysis.h>
#include <ReplyScan.h>
#include <ReplyTracker.h>
#include <RunLog.h>
#include <RunName.h>
#include <RunSummary.h>
#include <SendingNumbers.h>
#include <SheetList.h>
#include <Templates.h>
#include <memory>

namespace {

// The address book's key for the cards it passed over, written by gather() and read back by text().
const QString kPassedOverKey = QStringLiteral("skipped");

QString stateName(AddressBookReport::Folder::State state)
{
    switch (state) {
    case AddressBookReport::Folder::State::Read:
        return QStringLiteral("read");
    case AddressBookReport::Folder::State::Missing:
        return QStringLiteral("missing");
    case AddressBookReport::Folder::State::Unreadable:
        break;
    }
    return QStringLiteral("unreadable");
}

// The settings file as the window would read it, and what became of reading it.
QJsonObject settingsFile(AppConfig &config)
{
    const QString path = AppFolder::configFile();
    QJsonObject out { { "path", path } };
    QFile file(path);
    if (!file.exists()) {
        out.insert("state", "missing");
    } else if (!file.open(QIODevice::ReadOnly)) {
        out.insert("state", "unreadable");
        out.insert("problem",
            QStringLiteral("The file can't be read (%1); Parlane uses its defaults.").arg(file.errorString()));
    } else if (const auto read = AppConfig::fromJson(file.readAll())) {
        config = *read;
        out.insert("state", "read");
    } else {
        out.insert("state", "unreadable");
        out.insert(
            "problem", QStringLiteral("The file is not a settings file Parlane can read; it uses its defaults."));
    }
    return out;
}

QJsonObject addressBook(ContactStore &store)
{
    const AddressBookReport report = store.readReport();
    QJsonArray folders;
    qsizetype cards = 0;
    for (const AddressBookReport::Folder &f : report.folders) {
        QJsonObject folder { { "path", f.path },
            { "kind",
                !f.collectionID.isEmpty() ? "collection"
                    : f.added             ? "added"
                                          : "own" },
            { "state", stateName(f.state) } };
        if (!f.problem.isEmpty())
            folder.insert("problem", f.problem);
        if (!f.collectionID.isEmpty())
            folder.insert("list", QJsonObject { { "id", f.collectionID }, { "name", f.collectionName } });
        QJsonArray files;
        for (const AddressBookReport::File &file : f.files) {
            files.append(QJsonObject { { "path", file.path }, { "bytes", file.bytes }, { "cards", file.cards } });
            cards += file.cards;
        }
        folder.insert("files", files);
        folders.append(folder);
    }
    QJsonArray skipped;
    for (const AddressBookReport::Skipped &s : report.skipped)
        skipped.append(
            QJsonObject { { "file", s.file }, { "line", s.line }, { "reason", s.reason }, { "count", s.count } });
    return QJsonObject { { "allowed", store.isAuthorized() }, { "folders", folders }, { "cards", cards },
        { "people", report.people }, { kPassedOverKey, skipped } };
}

// The opt-outs as the window would read them, without moving a damaged file aside: the report writes nothing.
QJsonObject optOutsFile(OptOutStore &store)
{
    const QString path = OptOutStore::defaultPath();
    QJsonObject out { { "path", path } };
    QFile file(path);
    if (!file.exists()) {
        out.insert("state", "missing");
        return out;
    }
    QString problem;
    std::optional<QList<OptOut>> records;
    if (file.open(QIODevice::ReadOnly))
        records = OptOutStore::fromJson(file.readAll(), &problem);
    else
        problem = file.errorString();
    if (!records) {
        out.insert("state", "unreadable");
        out.insert("problem",
            QStringLiteral("The file can't be read (%1); the window keeps it aside and starts with nobody on it.")
                .arg(problem));
        return out;
    }
    store = OptOutStore(*records);
    out.insert("state", "read");
    return out;
}

QString timeText(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODate);
}

QJsonValue replyJson(const std::optional<Replies> &r)
{
    if (!r)
        return QJsonValue();
    const QString first = r->newest.text ? r->newest.text->section(QLatin1Char('\n'), 0, 0).trimmed() : QString();
    return QJsonObject { { "time", timeText(r->newest.time) }, { "count", r->count },
        { "firstLine", r->newest.text ? QJsonValue(first) : QJsonValue() } };
}

QJsonObject person(const Recipient &r)
{
    QJsonObject p { { "id", r.id }, { "name", r.name }, { "firstName", r.firstName }, { "phone", r.phone },
        { "phoneLabel", r.phoneLabel }, { "company", r.company }, { "usable", r.usable },
        { "alreadySent", r.alreadySent } };
    p.insert("notice", r.issue ? QJsonValue(*r.issue) : QJsonValue());
    p.insert("conversation",
        r.thread ? QJsonValue(QJsonObject { { "service", r.thread->service }, { "line", r.thread->line } })
                 : QJsonValue());
    p.insert("replied", QJsonValue());
    p.insert("optedOut", QJsonValue());
    return p;
}

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

// A spreadsheet list: the file, its columns, the columns read for each role (null for none) and those the
// user chose (absent where the file's own reading decides).
QJsonObject spreadsheetJson(const SheetList &sheet, const AppConfig::Spreadsheet &choice, bool added)
{
    const auto column = [&](int at) { return at >= 0 ? QJsonValue(sheet.columns.value(at)) : QJsonValue(); };
    QJsonObject chosen;
    const std::pair<const char *, const QString *> stored[]
        = { { "phone", &choice.phoneColumn }, { "firstName", &choice.firstNameColumn }, { "name", &choice.nameColumn },
              { "identity", &choice.identityColumn } };
    for (const auto &[key, value] : stored) {
        if (!value->isEmpty())
            chosen.insert(QLatin1String(key), *value);
    }
    QJsonObject o { { "id", sheet.id }, { "name", sheet.name }, { "path", sheet.path }, { "added", added },
        { "count", sheet.people.size() }, { "columns", QJsonArray::fromStringList(sheet.columns) },
        { "mapping",
            QJsonObject { { "phone", column(sheet.roles.phone) }, { "firstName", column(sheet.roles.firstName) },
                { "name", column(sheet.roles.name) }, { "lastName", column(sheet.roles.lastName) },
                { "identity", column(sheet.roles.identity) } } },
        { "chosen", chosen } };
    o.insert("problem", sheet.problem.isEmpty() ? QJsonValue() : QJsonValue(sheet.problem));
    o.insert("note", sheet.note.isEmpty() ? QJsonValue() : QJsonValue(sheet.note));
    return o;
}

// Every run name of the logs folder with its counts, as the Runs view counts them: the replies of the run
// name the window follows (the chosen list's of today), and the opt-outs as the window has them after its
// next look at the history.
QJsonArray runsJson(
    const QList<ListInfo> &lists, const AppConfig &config, MessagesDB *db, OptOutStore optOuts, const QDateTime &now)
{
    QStringList names;
    for (const ListInfo &g : lists)
        names.append(g.name);
    std::optional<QString> followed;
    if (config.selectedListId) {
        for (const ListInfo &g : lists) {
            if (g.id == *config.selectedListId)
                followed = RunName::proposed(g.name, now);
        }
    }
    std::optional<ReplyScan> scan;
    if (db && followed) {
        try {
            scan = ReplyScan::of(*db, *followed, AppFolder::logsFolder(), now);
        } catch (const DBError &) { }
    }
    if (scan) {
        for (const ReplyScan::Found &f : scan->optOuts) {
            const Replies::Message &m = *f.replies.optOut;
            optOuts.note(OptOut { f.phone, f.name, m.text.value_or(QString()), m.time, now, std::nullopt });
        }
    }
    QList<RunSummary> runs = RunSummary::readAll(AppFolder::logsFolder(), optOuts.records());
    if (scan)
        RunSummary::noteReplies(runs, *followed, int(scan->replies.size()));
    QJsonArray out;
    for (const RunSummary &s : std::as_const(runs)) {
        QJsonObject o { { "runName", s.runName }, { "logFile", s.path },
            { "newest", s.newest.isValid() ? QJsonValue(timeText(s.newest)) : QJsonValue() }, { "sent", s.sent },
            { "notConfirmed", s.unconfirmed }, { "failed", s.failed }, { "skipped", s.skipped },
            { "replied", s.replied ? QJsonValue(*s.replied) : QJsonValue() }, { "askedToStop", s.optedOut } };
        const std::optional<qsizetype> from = RunSummary::listIndex(s.runName, names);
        o.insert("list",
            from ? QJsonValue(QJsonObject { { "id", lists.at(*from).id }, { "name", lists.at(*from).name } })
                 : QJsonValue());
        o.insert("problem", s.problem.isEmpty() ? QJsonValue() : QJsonValue(s.problem));
        out.append(o);
    }
    return out;
}

} // namespace

Report::Report(ContactsService &contacts, const AliasSource *aliases, Clock &clock)
    : m_contacts(contacts)
    , m_aliases(aliases)
    , m_clock(clock)
{ }

QJsonObject Report::gather(const std::optional<QString> &list, bool runs)
{
    QJsonObject r;
    r.insert("reportFormat", format);
    r.insert("dataFolder", AppFolder::path());
    AppConfig config;
    r.insert("settingsFile", settingsFile(config));
    // Numbers are read as the window reads them: in the region of these settings.
    usePhoneRegionOf(config);
    r.insert("senderNumber", config.senderNumber);

    QJsonObject history { { "path", MessagesDB::location() } };
    std::unique_ptr<MessagesDB> db;
    QJsonArray numbers;
    try {
        db = std::make_unique<MessagesDB>();
        // Read as the window reads them.
        const QList<NumberInfo> found = SendingNumbers::cached(*db, m_clock.now(), MessagesDB::location());
        // As the window does: the registered numbers count only when the history can be read.
        for (const NumberInfo &n : sendingNumbers(found, m_aliases ? aliasNumbers(*m_aliases) : QStringList()))
            numbers.append(QJsonObject { { "number", n.number }, { "count", n.count } });
        history.insert("readable", true);
    } catch (const DBError &e) {
        db.reset();
        history.insert("readable", false);
        history.insert("problem", e.description());
    }
    r.insert("history", history);
    r.insert("sendingNumbers", numbers);
    OptOutStore optOuts;
    r.insert("optOutsFile", optOutsFile(optOuts));

    m_contacts.setAddressBookFolders(config.addressBookFolders);
    QJsonObject book = addressBook(m_contacts.store());
    QList<ListInfo> lists { ListInfo { kAllContactsID, kAllContactsName, 0 } };
    try {
        lists.first().count = m_contacts.allContacts().size();
        lists.append(m_contacts.lists());
    } catch (const ContactStoreError &e) {
        book.insert("problem", e.description());
    }
    r.insert("addressBook", book);
    QJsonArray listArray;
    for (const ListInfo &g : std::as_const(lists))
        listArray.append(QJsonObject { { "id", g.id }, { "name", g.name }, { "count", g.count } });
    r.insert("lists", listArray);

    m_contacts.setSpreadsheets(config.spreadsheets);
    QJsonArray sheetArray;
    QList<std::shared_ptr<const SheetList>> sheets = m_contacts.spreadsheets();
    for (qsizetype i = 0; i < sheets.size(); ++i)
        sheetArray.append(spreadsheetJson(*sheets.at(i), config.spreadsheets.value(i), true));
    r.insert("spreadsheets", sheetArray);

    for (const std::shared_ptr<const SheetList> &sheet : std::as_const(sheets))
        lists.append(ListInfo { sheet->id, sheet->name, sheet->people.size(), true });
    if (runs)
        r.insert("runs", runsJson(lists, config, db.get(), optOuts, m_clock.now()));

    if (!list)
        return r;
    QList<ListInfo> named;
    // A spreadsheet's file, added or not, is read with its stored or its own columns: a file can be looked
    // at before it is added.
    std::shared_ptr<const SheetList> file;
    if (const QFileInfo info(*list); info.isFile()) {
        const QString path = info.absoluteFilePath();
        const AppConfig::Spreadsheet *stored = config.spreadsheet(path);
        file = std::make_shared<const SheetList>(
            readSheetList(path, stored ? *stored : AppConfig::Spreadsheet { path, {}, {}, {}, {} }));
        named = { ListInfo { file->id, file->name, file->people.size(), true } };
        r.insert(
            "spreadsheet", spreadsheetJson(*file, stored ? *stored : AppConfig::Spreadsheet {}, stored != nullptr));
    }
    for (const ListInfo &g : file ? QList<ListInfo>() : std::as_const(lists)) {
        if (g.id == *list) {
            named = { g };
            break;
        }
        if (g.name.compare(*list, Qt::CaseInsensitive) == 0)
            named.append(g);
    }
    if (named.isEmpty()) {
        QStringList names;
        for (const ListInfo &g : std::as_const(lists))
            names.append(g.name);
        throw ReportError(
            QStringLiteral("There is no list named %1. The lists are: %2.").arg(quoted(*list), names.join(", ")));
    }
    if (named.size() > 1) {
        QStringList ids;
        for (const ListInfo &g : std::as_const(named))
            ids.append(g.id);
        throw ReportError(QStringLiteral("%1 lists are named %2; name one of them by its identifier instead: %3.")
                              .arg(named.size())
                              .arg(quoted(*list), ids.join(", ")));
    }
    const ListInfo &chosen = named.first();
    std::shared_ptr<const SheetList> sheet = file;
    for (qsizetype i = 0; !sheet && i < sheets.size(); ++i) {
        if (sheets.at(i)->id == chosen.id)
            sheet = sheets.at(i);
    }
    QList<StoreContact> people;
    if (!sheet) {
        try {
            people = m_contacts.contacts(chosen.id);
        } catch (const ContactStoreError &e) {
            throw ReportError(QStringLiteral("Couldn't read that list: ") + e.description());
        }
    }
    const QString runName = RunName::proposed(chosen.name, m_clock.now());
    const ConversationLookup lookup = db ? conversationLookup(*db) : ConversationLookup();
    // A run log that is there and can't be read is said, never shown as nobody sent.
    QString runLogProblem;
    const QSet<QString> sent = readSentPhones(runName, &runLogProblem).value_or(QSet<QString> {});
    QList<Recipient> recipients;
    if (sheet) {
        recipients = withHistory(analysedSheet(*sheet), config.senderNumber, sent, lookup);
        // The message decides who lacks a value it needs, as in the window.
        const auto stored = config.templates.constFind(chosen.id);
        const QStringList versions = ::versions(stored != config.templates.constEnd() ? *stored : defaultTemplate());
        const PlaceholderColumns columns(sheet->columns);
        for (Recipient &p : recipients)
            renderRecipient(p, versions, config.notes.value(p.id), columns);
    } else {
        recipients = analysedRecipients(people, m_contacts, config.senderNumber, sent, lookup);
    }
    // As the window would see them after its next look at the replies: opt-outs in the history that the
    // window has not noted yet count, marked as not noted.
    std::optional<ReplyScan> scan;
    if (db) {
        try {
            scan = ReplyScan::of(*db, runName, AppFolder::logsFolder(), m_clock.now());
        } catch (const DBError &) { }
    }
    QSet<QString> notYetNoted;
    if (scan) {
        for (const ReplyScan::Found &f : scan->optOuts) {
            const Replies::Message &m = *f.replies.optOut;
            if (optOuts.note(
                    OptOut { f.phone, f.name, m.text.value_or(QString()), m.time, m_clock.now(), std::nullopt }))
                notYetNoted.insert(f.phone);
        }
    }
    markOptedOut(recipients, optOuts, &ReplyTracker::notice);
    QJsonArray peopleArray;
    for (const Recipient &p : std::as_const(recipients)) {
        QJsonObject o = person(p);
        if (sheet) {
            QJsonObject fields;
            for (qsizetype c = 0; c < sheet->columns.size(); ++c)
                fields.insert(sheet->columns.at(c), p.fields.value(c));
            o.insert("fields", fields);
        }
        if (scan) {
            const auto found = scan->replies.constFind(p.phone);
            if (found != scan->replies.cend())
                o.insert("replied", replyJson(found->replies));
        }
        if (const auto opted = p.phone.isEmpty() ? std::nullopt : optOuts.active(p.phone)) {
            const bool noted = !notYetNoted.contains(p.phone);
            o.insert("optedOut",
                QJsonObject {
                    { "reply", opted->reply }, { "replyTime", timeText(opted->replyTime) }, { "noted", noted } });
        }
        peopleArray.append(o);
    }
    QJsonObject listObject { { "id", chosen.id }, { "name", chosen.name }, { "count", chosen.count },
        { "runName", runName }, { "people", peopleArray } };
    if (!runLogProblem.isEmpty())
        listObject.insert("runLogProblem", runLogProblem);
    if (sheet) {
        listObject.insert("columns", QJsonArray::fromStringList(sheet->columns));
        if (!sheet->problem.isEmpty())
            listObject.insert("problem", sheet->problem);
    }
    r.insert("list", listObject);
    return r;
}

QStringList Report::problems(const QJsonObject &report)
{
    QStringList out;
    for (const QJsonValue &v : report.value("addressBook").toObject().value("folders").toArray()) {
        const QJsonObject f = v.toObject();
        const QString state = f.value("state").toString();
        const QString path = f.value("path").toString();
        // The data folder's own folder may well not exist: that is an empty address book.
        if (state == QLatin1String("missing") && f.value("kind").toString() != QLatin1String("own"))
            out.append(QStringLiteral("The address book folder %1 doesn't exist.").arg(path));
        else if (state == QLatin1String("unreadable"))
            out.append(QStringLiteral("The address book folder %1 can't be read: %2")
                           .arg(path, f.value("problem").toString()));
    }
    return out;
}

QString Report::text(const QJsonObject &r)
{
    QStringList lines;
    auto add = [&](const QString &label, const QString &value) { lines.append(label.leftJustified(16) + value); };

    add("Data folder", r.value("dataFolder").toString());
    const QJsonObject settings = r.value("settingsFile").toObject();
    const QString settingsState = settings.value("state").toString();
    add("Settings file",
        settings.value("path").toString()
            + (settingsState == QLatin1String("read") ? QString()
                    : settingsState == QLatin1String("missing")
                    ? QStringLiteral(" (not written yet)")
                    : QStringLiteral(" (") + settings.value("problem").toString() + ')'));
    const QJsonObject history = r.value("history").toObject();
    add("History",
        history.value("path").toString()
            + (history.value("readable").toBool() ? QStringLiteral(" (can be read)")
                                                  : QStringLiteral(" (") + history.value("problem").toString() + ')'));
    const QString sender = r.value("senderNumber").toString();
    add("Sending number", sender.isEmpty() ? QStringLiteral("none chosen") : displayPhone(sender));
    const QJsonArray numbers = r.value("sendingNumbers").toArray();
    if (numbers.isEmpty())
        add("Numbers found", QStringLiteral("none"));
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QJsonObject n = numbers[i].toObject();
        const qint64 count = n.value("count").toInteger();
        add(i == 0 ? QStringLiteral("Numbers found") : QString(),
            displayPhone(n.value("number").toString())
                + (count > 0 ? QStringLiteral(" (%1 messages)").arg(count)
                             : QStringLiteral(" (registered, no messages)")));
    }

    const QJsonObject book = r.value("addressBook").toObject();
    lines.append(QString());
    lines.append(QStringLiteral("Address book: %1 people from %2 cards")
                     .arg(book.value("people").toInteger())
                     .arg(book.value("cards").toInteger()));
    if (book.contains("problem"))
        lines.append("  " + book.value("problem").toString());
    for (const QJsonValue &v : book.value("folders").toArray()) {
        const QJsonObject f = v.toObject();
        QString head = "  " + f.value("path").toString();
        if (f.contains("list"))
            head += QStringLiteral(" (the list %1)").arg(quoted(f.value("list").toObject().value("name").toString()));
        else if (f.value("kind").toString() == QLatin1String("added"))
            head += QStringLiteral(" (added in Settings)");
        if (f.value("state").toString() == QLatin1String("missing"))
            head += QStringLiteral(": not there");
        else if (f.value("state").toString() == QLatin1String("unreadable"))
            head += QStringLiteral(": ") + f.value("problem").toString();
        lines.append(head);
        for (const QJsonValue &fv : f.value("files").toArray()) {
            const QJsonObject file = fv.toObject();
            const qint64 cards = file.value("cards").toInteger();
            lines.append("      " + QFileInfo(file.value("path").toString()).fileName()
                + (cards == 1 ? QStringLiteral(": 1 card") : QStringLiteral(": %1 cards").arg(cards)));
        }
    }
    const QJsonArray skipped = book.value(kPassedOverKey).toArray();
    if (!skipped.isEmpty())
        lines.append(QStringLiteral("  Passed over:"));
    for (const QJsonValue &v : skipped) {
        const QJsonObject s = v.toObject();
        const qint64 line = s.value("line").toInteger();
        const qint64 count = s.value("count").toInteger();
        lines.append("      " + s.value("file").toString()
            + (line > 0 ? QStringLiteral(", line %1").arg(line) : QString()) + ": " + s.value("reason").toString()
            + (count > 1 ? QStringLiteral(" (%1 times)").arg(count) : QString()));
    }

    lines.append(QString());
    lines.append(QStringLiteral("Lists:"));
    for (const QJsonValue &v : r.value("lists").toArray()) {
        const QJsonObject g = v.toObject();
        lines.append("  " + g.value("name").toString() + ": " + QString::number(g.value("count").toInteger()));
    }

    const QJsonArray sheets = r.value("spreadsheets").toArray();
    if (!sheets.isEmpty() || r.contains("spreadsheet")) {
        lines.append(QString());
        lines.append(QStringLiteral("Spreadsheets:"));
        QJsonArray all = sheets;
        if (r.contains("spreadsheet") && !r.value("spreadsheet").toObject().value("added").toBool())
            all.append(r.value("spreadsheet"));
        for (const QJsonValue &v : std::as_const(all)) {
            const QJsonObject s = v.toObject();
            lines.append("  " + s.value("name").toString() + ": " + QString::number(s.value("count").toInteger())
                + (s.value("added").toBool() ? QString() : QStringLiteral(" (not added)")) + " \u2014 "
                + s.value("path").toString());
            if (s.value("problem").isString())
                lines.append("      " + s.value("problem").toString());
            if (s.value("note").isString())
                lines.append("      " + s.value("note").toString());
            if (!s.value("columns").toArray().isEmpty()) {
                const QJsonObject mapping = s.value("mapping").toObject();
                const QJsonObject chosen = s.value("chosen").toObject();
                QStringList roles;
                const std::pair<const char *, const char *> named[] = { { "phone", "phone" },
                    { "firstName", "first name" }, { "name", "name" }, { "identity", "identity" } };
                for (const auto &[key, label] : named) {
                    const QJsonValue column = mapping.value(QLatin1String(key));
                    roles.append(QLatin1String(label) + QStringLiteral(": ")
                        + (column.isString() ? quoted(column.toString()) : QStringLiteral("none"))
                        + (chosen.contains(QLatin1String(key)) ? QStringLiteral(" (chosen)") : QString()));
                }
                QStringList columns;
                for (const QJsonValue &c : s.value("columns").toArray())
                    columns.append(c.toString());
                lines.append(QStringLiteral("      Columns: ") + columns.join(QStringLiteral(", ")));
                lines.append(QStringLiteral("      ") + roles.join(QStringLiteral("; ")));
            }
        }
    }

    if (r.contains("runs")) {
        const QJsonArray runs = r.value("runs").toArray();
        lines.append(QString());
        lines.append(runs.isEmpty() ? QStringLiteral("Runs: none yet") : QStringLiteral("Runs, newest first:"));
        for (const QJsonValue &v : runs) {
            const QJsonObject run = v.toObject();
            QString head = "  " + quoted(run.value("runName").toString());
            if (run.value("list").isObject())
                head += QStringLiteral(" from the list ")
                    + quoted(run.value("list").toObject().value("name").toString());
            if (run.value("newest").isString()) {
                const QDateTime at = QDateTime::fromString(run.value("newest").toString(), Qt::ISODate);
                head += QStringLiteral(", last text ")
                    + QLocale(QLocale::English).toString(at.toLocalTime(), QStringLiteral("d MMM yyyy HH:mm"));
            }
            lines.append(head);
            const QJsonValue replied = run.value("replied");
            lines.append(QStringLiteral("      %1 sent, %2 not confirmed, %3 failed, %4 skipped, %5, %6 asked to stop")
                             .arg(run.value("sent").toInteger())
                             .arg(run.value("notConfirmed").toInteger())
                             .arg(run.value("failed").toInteger())
                             .arg(run.value("skipped").toInteger())
                             .arg(replied.isDouble() ? QStringLiteral("%1 replied").arg(replied.toInteger())
                                                     : QStringLiteral("replies not looked for"))
                             .arg(run.value("askedToStop").toInteger()));
            if (run.value("problem").isString())
                lines.append("      " + run.value("problem").toString());
        }
    }

    if (r.contains("list")) {
        const QJsonObject list = r.value("list").toObject();
        const QJsonArray people = list.value("people").toArray();
        lines.append(QString());
        lines.append(QStringLiteral("The list %1, run name %2: %3 people")
                         .arg(quoted(list.value("name").toString()), quoted(list.value("runName").toString()))
                         .arg(people.size()));
        if (list.contains("runLogProblem"))
            lines.append(list.value("runLogProblem").toString());
        for (const QJsonValue &v : people) {
            const QJsonObject p = v.toObject();
            QStringList parts { p.value("name").toString() };
            const QString phone = p.value("phone").toString();
            if (!phone.isEmpty())
                parts.append(displayPhone(phone)
                    + (p.value("phoneLabel").toString().isEmpty() ? QString()
                                                                  : " (" + p.value("phoneLabel").toString() + ')'));
            if (!p.value("usable").toBool())
                parts.append(QStringLiteral("can't be texted"));
            if (p.value("alreadySent").toBool())
                parts.append(QStringLiteral("already sent under this run name"));
            const QJsonObject conversation = p.value("conversation").toObject();
            if (!conversation.isEmpty())
                parts.append(QStringLiteral("conversation on %1 (%2)")
                                 .arg(displayPhone(conversation.value("line").toString()),
                                     conversation.value("service").toString()));
            lines.append("  " + parts.join(QStringLiteral(", ")));
            if (p.value("notice").isString())
                lines.append("      " + p.value("notice").toString());
            const QJsonObject replied = p.value("replied").toObject();
            if (!replied.isEmpty()) {
                const QDateTime at = QDateTime::fromString(replied.value("time").toString(), Qt::ISODate);
                const QString when
                    = QLocale(QLocale::English).toString(at.toLocalTime(), QStringLiteral("d MMM HH:mm"));
                lines.append(replied.value("firstLine").isString()
                        ? QStringLiteral("      Replied %1: %2")
                              .arg(when, quoted(replied.value("firstLine").toString()))
                        : QStringLiteral("      Replied %1 (attachment or reaction)").arg(when));
            }
            const QJsonObject opted = p.value("optedOut").toObject();
            if (!opted.isEmpty())
                lines.append(
                    QStringLiteral("      Opted out: replied %1%2")
                        .arg(quoted(opted.value("reply").toString()),
                            opted.value("noted").toBool() ? QString()
                                                          : QStringLiteral(" (noted when the window next looks)")));
        }
    }
    return lines.join('\n') + '\n';
}
