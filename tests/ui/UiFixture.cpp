#include "UiFixture.h"
#include <ManualClock.h>
#include <qcoro/qcorotask.h>

#include <AppConfig.h>
#include <AppFolder.h>
#include <AppModel.h>
#include <Composer.h>
#include <FirstStartFlow.h>
#include <HistoryAccess.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <LogEntry.h>
#include <ModelFixture.h>
#include <OptOutStore.h>
#include <Phone.h>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWindow>
#include <RecipientsController.h>
#include <RunController.h>
#include <RunLog.h>
#include <Runner.h>
#include <Scenario.h>
#include <SimulatedMessages.h>
#include <TestSend.h>

using namespace std::chrono_literals;

namespace {

const QString kMainLine = QStringLiteral("+15559876543");
const QString kOtherLine = QStringLiteral("+15550104477");
const QString kMailLine = QStringLiteral("me@icloud.com");

struct Person
{
    const char *id;
    const char *given;
    const char *family;
    const char *company;
    const char *phone;
    QString label;
    // The user's line of the latest conversation; none when they never talked.
    const char *line;
};

// The book club shows every kind of row: a thread on the sending number, one on another of the user's
// lines (a line notice), one on an e-mail account, no thread yet, a company card without a first name,
// a contact without a number, a duplicate number, custom and system labels, someone already texted.
QList<Person> bookClub()
{
    return {
        { "c-ana", "Ana", "Souza", "", "+1 (555) 123-0001", ContactStore::labelMobile, "+15559876543" },
        { "c-ben", "Ben", "Carter", "Carter & Co", "555-123-0002", ContactStore::labelIPhone, "+15550104477" },
        { "c-chloe", "Chloe", "Martin", "", "+15551230003", ContactStore::labelHome, nullptr },
        { "c-acme", "", "", "Acme Bakery", "+15551230004", ContactStore::labelWork, nullptr },
        { "c-dan", "Dan", "Wu", "", "", QString(), nullptr },
        { "c-eva", "Eva", "Lindqvist", "Lindqvist Design", "+15551230006", ContactStore::labelMobile, "me@icloud.com" },
        { "c-farah", "Farah", "Haddad", "", "+15551230007", QStringLiteral("Gym"), "+15559876543" },
        { "c-gus", "Gus", "Oliveira", "", "+15551230001", ContactStore::labelMobile, nullptr },
    };
}

QList<Person> family()
{
    return {
        { "c-hugo", "Hugo", "Souza", "", "+15551230011", ContactStore::labelMobile, "+15559876543" },
        { "c-ines", "Ines", "Souza", "", "+15551230012", ContactStore::labelMobile, "+15559876543" },
    };
}

} // namespace

UiFixture::UiFixture(QObject *parent)
    : QObject(parent)
{ }

UiFixture::~UiFixture()
{
    m_sim.reset();
    m_world.reset();
}

AppModel *UiFixture::model() const
{
    return m_world && m_world->model ? m_world->model.get() : nullptr;
}

Runner *UiFixture::runner() const
{
    return model() ? model()->runner() : nullptr;
}

QStringList UiFixture::openedUrls() const
{
    QStringList out;
    if (m_world) {
        for (const QUrl &u : m_world->workspace.urls)
            out.append(u.toString());
    }
    return out;
}

int UiFixture::quits() const
{
    return m_world ? m_world->workspace.quits : 0;
}

int UiFixture::messagesOpened() const
{
    return m_world ? m_world->workspace.messagesOpened : 0;
}

int UiFixture::settingsRaised() const
{
    return m_world ? m_world->workspace.settingsRaised : 0;
}

QString UiFixture::screenshotDir() const
{
    return QStringLiteral(PARLANE_SCREENSHOT_DIR);
}

void UiFixture::setUp(const QVariantMap &options)
{
    // A run left going by the previous test would wake on a clock that is about to go.
    if (Runner *r = runner(); r && r->isActive()) {
        r->stop();
        m_world->clock.advanceUntil([r] { return !r->isActive(); }, 10min);
    }
    m_sim.reset();
    m_world.reset();
    emit modelChanged();

    m_world = std::make_unique<ModelFixture>();
    seed(options);
    AppModel &m = m_world->makeModel();
    emit modelChanged();

    if (options.value(QStringLiteral("bootstrap"), true).toBool()) {
        m.bootstrap();
        m_world->clock.advanceUntil([&m] { return m.bootstrapped(); }, 60s);
        if (options.value(QStringLiteral("noList"), false).toBool()) {
            m.recipients()->selectList(QString());
            ManualClock::drain();
        }
    }
}

void UiFixture::seed(const QVariantMap &options)
{
    ModelFixture &w = *m_world;
    MemoryContactStore &store = *w.store;
    store.authorized = options.value(QStringLiteral("contactsAllowed"), true).toBool();

    const QDateTime now = w.clock.now();
    const bool withHistory = options.value(QStringLiteral("history"), true).toBool();
    if (withHistory) {
        m_sim = std::make_unique<SimulatedMessages>(w.clock, w.scripts);
        m_sim->setLine(kMainLine);
    }
    // numbers: false keeps the history readable but empty, so no sending number is found in it.
    const bool withNumbers = options.value(QStringLiteral("numbers"), true).toBool();
    qint64 minutesAgo = 60 * 24 * 40;
    auto converse = [&](const QString &phone, const char *line) {
        if (!m_sim || !line || !withNumbers)
            return;
        HistoryWriter::Message msg;
        msg.handle = phone;
        msg.line = QString::fromUtf8(line);
        msg.text = QStringLiteral("See you soon!");
        msg.sent = msg.delivered = true;
        msg.date = HistoryTime::fromDateTime(now.addSecs(-60 * minutesAgo));
        minutesAgo -= 37;
        m_sim->writer().insertMessage(msg);
    };
    // The user's main line carries most of the history, so discovery lists it first.
    for (int i = 0; m_sim && i < 6; ++i)
        converse(QStringLiteral("+15557770%1").arg(100 + i), "+15559876543");
    converse(QStringLiteral("+15557770200"), "+15550104477");

    auto addPeople = [&](const QList<Person> &people) {
        QStringList ids;
        for (const Person &p : people) {
            StoreContact &c = store.add(QString::fromUtf8(p.id), QString::fromUtf8(p.given),
                QString::fromUtf8(p.family), QString::fromUtf8(p.phone), p.label);
            c.organizationName = QString::fromUtf8(p.company);
            if (p.line) {
                const auto normal = normalizedPhone(QString::fromUtf8(p.phone));
                converse(normal.value_or(QString::fromUtf8(p.phone)), p.line);
            }
            ids.append(c.identifier);
        }
        return ids;
    };
    const QStringList book = addPeople(bookClub());
    QStringList fam = addPeople(family());
    fam.prepend(QStringLiteral("c-ana"));

    if (options.value(QStringLiteral("groups"), true).toBool()) {
        store.addGroup(QStringLiteral("g-book"), QStringLiteral("Book Club"), book);
        store.addGroup(QStringLiteral("g-family"), QStringLiteral("Family"), fam);
        store.addGroup(QStringLiteral("g-elm"), QStringLiteral("Elm Street Neighbourhood Association Committee"),
            { QStringLiteral("c-chloe"), QStringLiteral("c-farah") });
        store.addGroup(QStringLiteral("g-empty"), QStringLiteral("Choir"), {});
    }

    const int big = options.value(QStringLiteral("bigList"), 0).toInt();
    if (big > 0) {
        static const char *givens[] = { "Alex", "Bea", "Carl", "Dora", "Emil", "Fay", "Gil", "Hana", "Ivo", "Jun" };
        static const char *families[] = { "Adler", "Brandt", "Costa", "Dietz", "Engel", "Fink", "Graf", "Hahn" };
        QStringList ids;
        for (int i = 0; i < big; ++i) {
            const QString phone = QStringLiteral("+1555%1").arg(2000000 + i, 7, 10, QLatin1Char('0'));
            StoreContact &c = store.add(QStringLiteral("b-%1").arg(i), QString::fromUtf8(givens[i % 10]),
                QStringLiteral("%1 %2").arg(QString::fromUtf8(families[(i / 10) % 8])).arg(i), phone);
            if (i % 3 == 0)
                converse(phone, i % 9 == 0 ? "+15550104477" : "+15559876543");
            ids.append(c.identifier);
        }
        store.addGroup(QStringLiteral("g-big"), QStringLiteral("Everyone at Work"), ids);
    }

    if (m_sim && withNumbers) {
        Scenario registered;
        registered.registered = { kMainLine, kOtherLine };
        w.aliases.value = registered.aliasesValue();
    }

    AppConfig c;
    c.termsAccepted = options.value(QStringLiteral("terms"), true).toBool() ? QStringLiteral("1") : QString();
    c.senderNumber = options.value(QStringLiteral("sender"), kMainLine).toString();
    const QString list = options.value(QStringLiteral("list"), QStringLiteral("g-book")).toString();
    if (!list.isEmpty())
        c.selectedListId = list;
    if (options.contains(QStringLiteral("template")) && !list.isEmpty())
        c.templates.insert(list, options.value(QStringLiteral("template")).toString());
    const QVariantMap notes = options.value(QStringLiteral("notes")).toMap();
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        c.notes.insert(it.key(), it.value().toString());
    if (options.contains(QStringLiteral("picks")) && !list.isEmpty())
        c.picks.insert(list, options.value(QStringLiteral("picks")).toStringList());
    QDir().mkpath(w.home.dataFolder());
    c.save(w.home.configFile());

    const QStringList optedOut = options.value(QStringLiteral("optedOut")).toStringList();
    QList<OptOut> optOuts;
    for (const Person &p : bookClub() + family()) {
        if (!optedOut.contains(QString::fromUtf8(p.id)))
            continue;
        OptOut o;
        o.phone = normalizedPhone(QString::fromUtf8(p.phone)).value_or(QString());
        o.name = QStringLiteral("%1 %2").arg(QString::fromUtf8(p.given), QString::fromUtf8(p.family));
        o.reply = QStringLiteral("Stop");
        o.replyTime = o.notedAt = now.addDays(-1);
        optOuts.append(o);
    }
    if (!optOuts.isEmpty())
        OptOutStore::write(OptOutStore::defaultPath(), optOuts);

    if (options.value(QStringLiteral("sentBefore"), true).toBool() && list == QLatin1String("g-book")) {
        LogEntry e;
        e.time = now.addSecs(-3600);
        e.runName = QStringLiteral("Book Club ") + now.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        e.name = QStringLiteral("Eva Lindqvist");
        e.phone = QStringLiteral("+15551230006");
        e.service = QStringLiteral("iMessage");
        e.line = kMainLine;
        e.status = QStringLiteral("sent");
        appendLog(e);
    }
}

void UiFixture::advance(int ms)
{
    if (m_world)
        m_world->clock.advance(std::chrono::milliseconds(ms));
}

bool UiFixture::advanceUntil(const QJSValue &predicate, int limitMs, int stepMs)
{
    if (!m_world)
        return false;
    QJSValue fn = predicate;
    return m_world->clock.advanceUntil(
        [&fn] { return fn.call().toBool(); }, std::chrono::milliseconds(limitMs), std::chrono::milliseconds(stepMs));
}

void UiFixture::grantHistoryAccess()
{
    if (!m_world || m_sim)
        return;
    m_sim = std::make_unique<SimulatedMessages>(m_world->clock, m_world->scripts);
    m_sim->setLine(kMainLine);
    // Conversations on both of the user's lines, so there is a number to choose.
    for (const QString &line : { kMainLine, kOtherLine }) {
        HistoryWriter::Message msg;
        msg.handle = QStringLiteral("+15557770100");
        msg.line = line;
        msg.text = QStringLiteral("See you soon!");
        msg.sent = msg.delivered = true;
        msg.date = HistoryTime::fromDateTime(m_world->clock.now().addDays(-3));
        m_sim->writer().insertMessage(msg);
    }
}

void UiFixture::refuseNextSends(int n, const QString &message)
{
    if (!m_world)
        return;
    for (int i = 0; i < n; ++i)
        m_world->scripts.answers.append({ ScriptOutcome::Failed, message });
}

void UiFixture::neverSettle(const QString &number)
{
    if (m_sim)
        m_sim->when(number).outcome = Scenario::Rule::Outcome::Never;
}

void UiFixture::goesOutOn(const QString &number, const QString &line)
{
    if (m_sim)
        m_sim->when(number).line = line;
}

void UiFixture::repliesAfter(const QString &number, int ms, const QString &text)
{
    if (m_sim)
        m_sim->when(number).reply = Scenario::Reply { std::chrono::milliseconds(ms), text };
}

void UiFixture::addContact(
    const QString &id, const QString &given, const QString &family, const QString &phone, const QString &group)
{
    if (!m_world || !m_world->model)
        return;
    // The model owns the store once made; the fixture keeps the pointer it was handed.
    MemoryContactStore &store = *m_world->store;
    store.add(id, given, family, phone);
    if (!group.isEmpty())
        store.members[group].append(id);
}

void UiFixture::keyClick(QObject *window, int key, int modifiers)
{
    if (auto *w = qobject_cast<QWindow *>(window))
        QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
}

bool UiFixture::saveWindow(QObject *window, const QString &name) const
{
    auto *w = qobject_cast<QQuickWindow *>(window);
    return w && w->grabWindow().save(shotPath(name));
}

QString UiFixture::makeDataFolder(const QString &name) const
{
    const QString path = QDir(AppFolder::applicationSupportFolder()).filePath(name);
    QDir().mkpath(path);
    return path;
}

QString UiFixture::writeHomeFile(const QString &name, const QString &text) const
{
    if (!m_world)
        return {};
    const QString path = QDir(m_world->home.path()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        return {};
    return path;
}

QString UiFixture::shotPath(const QString &name) const
{
    QDir().mkpath(screenshotDir());
    return QDir(screenshotDir()).filePath(name + QStringLiteral(".png"));
}

double UiFixture::wallMicros() const
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1000.0;
}

int UiFixture::listenForConnections()
{
    delete m_trap;
    m_connections = 0;
    m_trap = new QTcpServer(this);
    connect(m_trap, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_trap->nextPendingConnection()) {
            ++m_connections;
            socket->deleteLater();
        }
    });
    if (!m_trap->listen(QHostAddress::LocalHost, 0))
        return 0;
    return m_trap->serverPort();
}
