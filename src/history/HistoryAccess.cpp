#include "HistoryAccess.h"

#include "AliasNumbers.h"
#include "HistoryLog.h"
#include "LineUseCache.h"
#include "MessagesDB.h"
#include "SendingNumbers.h"

#include <Clock.h>
#include <QPointer>
#include <Settings.h>
#include <qcoro/qcorofuture.h>

namespace {

// What one check found, made on the worker thread.
struct Discovery
{
    enum Kind { Readable, Busy, Unreadable, UnknownForm };
    Kind kind = Readable;
    QString error;
    QList<NumberInfo> candidates;
};

Discovery discover(const QDateTime &now, const AliasSource *aliases)
{
    Discovery d;
    try {
        // The reader lives only for this check; leaving the scope closes the connection.
        MessagesDB db;
        d.candidates = SendingNumbers::cached(db, now, MessagesDB::location(), LineUseCache::defaultPath());
    } catch (const DBError &e) {
        // Expected without Full Disk Access, and shown in the window: not worth a warning.
        qCInfo(lcHistory) << "history check:" << e.description() << (e.busy() ? "(locked)" : "");
        d.kind = e.busy()               ? Discovery::Busy
            : e.kind() == DBError::Form ? Discovery::UnknownForm
                                        : Discovery::Unreadable;
        d.error = e.description();
        return d;
    }
    d.candidates = sendingNumbers(d.candidates, aliases ? aliasNumbers(*aliases) : QStringList());
    return d;
}

} // namespace

HistoryAccess::HistoryAccess(Settings &settings, Clock &clock, const AliasSource *aliases, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_aliases(aliases)
{ }

HistoryAccess::~HistoryAccess() = default;

QVariantList HistoryAccess::numbersList() const
{
    QVariantList out;
    out.reserve(m_numbers.size());
    for (const NumberInfo &n : m_numbers)
        out.append(QVariant::fromValue(n));
    return out;
}

void HistoryAccess::refreshHistory()
{
    refreshTask();
}

QCoro::Task<> HistoryAccess::refreshTask()
{
    const quint64 generation = ++m_generation;
    QPointer<HistoryAccess> self(this);
    setChecking(true);
    const QDateTime now = m_clock.now();
    const AliasSource *aliases = m_aliases;
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    auto check = m_worker.run([now, aliases] { return discover(now, aliases); });
    const Discovery d = co_await check;
    if (!self || generation != m_generation)
        co_return;
    setChecking(false);

    if (d.kind == Discovery::Busy) {
        // A history that Messages holds locked for a moment is not a missing permission: showing the Full
        // Disk Access help for it would send the user hunting for a setting that is already on. The
        // verdict of the last check stands until the next one.
        if (m_status != Status::NoAccess && m_status != Status::Busy) {
            m_status = Status::Busy;
            emit statusChanged();
        }
        co_return;
    }
    if (d.kind == Discovery::Unreadable || d.kind == Discovery::UnknownForm) {
        setAccess(d.kind == Discovery::UnknownForm ? Status::UnknownForm : Status::NoAccess, d.error);
        setNumbers({});
        co_return;
    }
    setAccess(Status::Ok);
    emit becameReadable();
    setNumbers(d.candidates);
    setNumbersCheckedAt(m_clock.now());
    if (m_settings.config().senderNumber.isEmpty() && d.candidates.size() == 1) {
        AppConfig c = m_settings.config();
        c.senderNumber = d.candidates.first().number;
        m_settings.setConfig(c);
    }
}

QString HistoryAccess::problemText() const
{
    switch (m_status) {
    case Status::NoAccess:
        return QStringLiteral("Parlane needs Full Disk Access to check which line each text goes out on.");
    case Status::UnknownForm:
        return m_historyError;
    default:
        return QString();
    }
}

void HistoryAccess::setAccess(Status status, const QString &error)
{
    const QString before = problemText();
    if (m_status != status) {
        m_status = status;
        emit statusChanged();
    }
    setDbError(error);
    if (problemText() != before)
        emit problemTextChanged();
}

void HistoryAccess::setNumbers(const QList<NumberInfo> &numbers)
{
    if (m_numbers == numbers)
        return;
    m_numbers = numbers;
    emit numbersChanged();
}

void HistoryAccess::setDbError(const QString &error)
{
    if (m_historyError == error)
        return;
    m_historyError = error;
    emit historyErrorChanged();
}

void HistoryAccess::setNumbersCheckedAt(std::optional<QDateTime> at)
{
    if (m_numbersCheckedAt == at)
        return;
    m_numbersCheckedAt = at;
    emit numbersCheckedAtChanged();
}

void HistoryAccess::setChecking(bool on)
{
    if (m_checking == on)
        return;
    m_checking = on;
    emit checkingChanged();
}
