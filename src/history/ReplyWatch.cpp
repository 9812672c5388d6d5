#include "ReplyWatch.h"

#include "HistoryLog.h"
#include "MessagesDB.h"

#include <Phone.h>
#include <QDir>
#include <QFile>
#include <RunLog.h>
#include <sys/stat.h>

namespace {

// Enough of what precedes the part already read to tell an append from a rewrite.
constexpr qsizetype kBefore = 64;

QByteArray identityOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

bool timeless(const QList<LogEntry> &entries)
{
    for (const LogEntry &e : entries) {
        if (!e.time.isValid() && e.countsAsSent() && !e.phone.isEmpty())
            return true;
    }
    return false;
}

} // namespace

void ReplyWatch::Texts::add(const QList<LogEntry> &entries, QSet<QString> *changed)
{
    for (const LogEntry &e : entries) {
        if (!e.countsAsSent() || e.phone.isEmpty())
            continue;
        if (!first.contains(e.phone))
            first.insert(e.phone, Sent { e.name, e.time });
        const auto n = newest.find(e.phone);
        if (n == newest.end() || n->time < e.time) {
            newest.insert(e.phone, Sent { e.name, e.time });
            changed->insert(e.phone);
        }
    }
}

void ReplyWatch::follow(const QString &path, LogFile &file, const QDateTime &readingTime, QSet<QString> *changed)
{
    for (const QString &p : file.pending.newest.keys())
        changed->insert(p);
    file.pending = Texts();

    const QByteArray identity = identityOf(path);
    QFile f(path);
    const bool open = f.open(QIODevice::ReadOnly);
    bool appended = open && !file.whole && !identity.isEmpty() && identity == file.identity && f.size() >= file.settled;
    QByteArray bytes;
    if (appended && file.settled > 0) {
        const qint64 from = file.settled - file.before.size();
        appended = f.seek(from) && f.read(file.before.size()) == file.before;
    }
    if (appended) {
        bytes = f.readAll();
    } else {
        for (const QString &p : file.texts.newest.keys())
            changed->insert(p);
        const bool whole = file.whole && identity == file.identity;
        file = LogFile();
        file.identity = identity;
        file.whole = whole;
        if (open && f.seek(0))
            bytes = f.readAll();
    }
    if (file.whole) {
        // As ReplyScan reads it: all of it, as of this look.
        file.texts.add(RunLogFormat::parse(RunLogFormat::decode(bytes), readingTime), changed);
        return;
    }

    // Rows settle at a line end with every quote before it closed: what follows cannot read them otherwise.
    qsizetype settle = -1;
    bool quotes = file.quotesOpen;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '"')
            quotes = !quotes;
        else if (c == '\n' && !quotes)
            settle = i + 1;
    }
    // A log's first row is its header, whatever it holds; rows read from the middle get one put before them.
    const QString lead = file.settled > 0 ? RunLogFormat::header() + QLatin1Char('\n') : QString();
    if (settle > 0) {
        const QByteArray rows = bytes.left(settle);
        const QList<LogEntry> entries = RunLogFormat::parse(lead + RunLogFormat::decode(rows), QDateTime());
        if (timeless(entries)) {
            // An unreadable time stands for the moment of each look: this log is read whole from now on.
            for (const QString &p : file.texts.newest.keys())
                changed->insert(p);
            file = LogFile();
            file.identity = identity;
            file.whole = true;
            QByteArray all;
            if (open && f.seek(0))
                all = f.readAll();
            file.texts.add(RunLogFormat::parse(RunLogFormat::decode(all), readingTime), changed);
            return;
        }
        file.texts.add(entries, changed);
        file.before = (file.before + rows).right(kBefore);
        file.settled += settle;
        file.quotesOpen = false;
    } else {
        settle = 0;
    }
    if (settle < bytes.size()) {
        // A row still being written, or cut short: read as it stands, again next time.
        const QString lead2 = file.settled > 0 ? RunLogFormat::header() + QLatin1Char('\n') : QString();
        file.pending.add(RunLogFormat::parse(lead2 + RunLogFormat::decode(bytes.sliced(settle)), readingTime), changed);
    }
}

std::optional<ReplyWatch::Sent> ReplyWatch::newestIn(const LogFile &file, const QString &phone)
{
    std::optional<Sent> out;
    if (const auto s = file.texts.newest.constFind(phone); s != file.texts.newest.cend())
        out = *s;
    if (const auto p = file.pending.newest.constFind(phone); p != file.pending.newest.cend()) {
        if (!out || out->time < p->time)
            out = *p;
    }
    return out;
}

QSet<QString> ReplyWatch::touched(MessagesDB &db, qint64 above)
{
    // The join rows of the new messages name their chats: a message and its join row are written together.
    const QList<MessagesDB::Row> rows = db.query(QStringLiteral("SELECT DISTINCT h.id FROM chat_message_join j\n"
                                                                "JOIN chat c ON c.ROWID = j.chat_id AND c.style = 45\n"
                                                                "JOIN chat_handle_join ch ON ch.chat_id = j.chat_id\n"
                                                                "JOIN handle h ON h.ROWID = ch.handle_id\n"
                                                                "WHERE j.message_id > ?"),
        { Bind(above) });
    QSet<QString> out;
    for (const MessagesDB::Row &r : rows) {
        const QString *id = r.isEmpty() ? nullptr : std::get_if<QString>(&r.first());
        if (!id)
            continue;
        for (const QString &phone : m_phonesByHandle.value(*id))
            out.insert(phone);
    }
    return out;
}

void ReplyWatch::forgetHistory()
{
    m_allDirty = true;
    m_mark = -1;
    m_markDate.reset();
    m_answers.clear();
}

std::optional<Replies> ReplyWatch::answer(MessagesDB &db, const QString &phone, const QDateTime &sent, ReplyScan &scan)
{
    QHash<qint64, std::optional<Replies>> &known = m_answers[phone];
    const qint64 key = sent.toMSecsSinceEpoch();
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    if (!scan.complete)
        return std::nullopt;
    try {
        const std::optional<Replies> found = Replies::after(db, phone, sent);
        known.insert(key, found);
        return found;
    } catch (const DBError &err) {
        // A lock Messages holds would make every later lookup wait it out too.
        qCDebug(lcHistory) << "replies:" << err.description();
        scan.complete = false;
        return std::nullopt;
    }
}

ReplyScan ReplyWatch::look(
    MessagesDB &db, const QString &runName, const QString &logsFolder, const QDateTime &readingTime)
{
    // The logs first, as they are now.
    const QStringList order = ReplyScan::logFiles(logsFolder);
    QSet<QString> changed;
    const QSet<QString> listed(order.cbegin(), order.cend());
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        for (const QString &p : it->texts.newest.keys() + it->pending.newest.keys())
            changed.insert(p);
        it = m_files.erase(it);
    }
    for (const QString &path : order)
        follow(path, m_files[path], readingTime, &changed);
    m_order = order;
    for (const QString &phone : std::as_const(changed)) {
        std::optional<Sent> best;
        for (const QString &path : std::as_const(m_order)) {
            const std::optional<Sent> s = newestIn(m_files[path], phone);
            if (s && (!best || best->time < s->time))
                best = s;
        }
        if (!best) {
            m_newest.remove(phone);
            continue;
        }
        if (!m_newest.contains(phone)) {
            for (const QString &h : phoneHandleVariants(phone))
                m_phonesByHandle[h].append(phone);
        }
        m_newest.insert(phone, *best);
    }

    ReplyScan scan;
    QSet<QString> touchedPhones;
    // One state of the history for the whole look.
    const MessagesDB::Snapshot snapshot(&db);
    try {
        const qint64 highest = db.highestMessage();
        // The history the answers were given for, or another (replaced, rebuilt): then every text is asked anew.
        const bool same = m_mark >= 0 && highest >= m_mark && (m_mark == 0 || [&] {
            const std::optional<MessagesDB::RowMark> at = db.messageAt(m_mark);
            return at && at->date == m_markDate;
        }());
        if (!same) {
            forgetHistory();
        } else if (highest > m_mark) {
            touchedPhones = touched(db, m_mark);
            for (const QString &phone : std::as_const(touchedPhones))
                m_answers.remove(phone);
        }
        if (highest != m_mark) {
            const std::optional<MessagesDB::RowMark> at = highest > 0 ? db.messageAt(highest) : std::nullopt;
            m_markDate = at ? at->date : std::nullopt;
            m_mark = highest;
        }
    } catch (const DBError &) {
        forgetHistory();
        throw;
    }

    const QString current = QDir(logsFolder).filePath(RunLogFormat::fileName(runName));
    if (current != m_current) {
        m_current = current;
        m_allDirty = true;
    }
    if (m_allDirty) {
        m_allDirty = false;
        m_replies.clear();
        m_optOuts.clear();
        changed = QSet<QString>(m_newest.keyBegin(), m_newest.keyEnd());
    } else {
        changed.unite(touchedPhones);
    }
    // Only the numbers whose texts or conversations changed are looked at again; a number that is new to
    // a log's first texts is new to its newest too, so `changed` holds every one whose answer could move.
    const auto f = m_files.constFind(current);
    for (const QString &phone : std::as_const(changed)) {
        m_replies.remove(phone);
        m_optOuts.remove(phone);
        std::optional<Sent> first;
        if (f != m_files.cend()) {
            if (const auto s = f->texts.first.constFind(phone); s != f->texts.first.cend())
                first = *s;
            else if (const auto p = f->pending.first.constFind(phone); p != f->pending.first.cend())
                first = *p;
        }
        if (first) {
            if (const auto r = answer(db, phone, first->time, scan)) {
                m_replies.insert(phone, ReplyScan::Found { phone, first->name, *r });
                if (r->optOut) {
                    m_optOuts.insert(phone, ReplyScan::Found { phone, first->name, *r });
                    continue;
                }
            }
        }
        if (const auto n = m_newest.constFind(phone); n != m_newest.cend()) {
            if (const auto r = answer(db, phone, n->time, scan); r && r->optOut)
                m_optOuts.insert(phone, ReplyScan::Found { phone, n->name, *r });
        }
    }
    scan.replies = m_replies;
    scan.optOuts = m_optOuts.values();
    if (!scan.complete)
        forgetHistory();
    return scan;
}
