/*
 * Works a window from inside its own process and reports how long the GUI thread was blocked
 * meanwhile. attach() records the first frame, lays out one phase as a list of steps and starts a
 * timer; on the timer's ticks the current step acts once and is then polled until it is done. Each
 * step keeps the times it acted and finished, and finish() asks the watch for the longest block
 * between such times and prints one JSON line. A failed expectation or a timeout ends the process
 * instead. Scans of the item tree run under GuiWatch::Busy, so that the driver's own work does not
 * count against the application.
 */
#include "GuiDriver.h"

#include "GuiWatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// What the phases type: a name that narrows the list with every key, and a message with a placeholder, so
// every key re-renders every person's text.
const QString kSearch = QStringLiteral("maria");
const QString kMessage = QStringLiteral("Hi {first_name}, dinner on Friday?");
constexpr int kKeyIntervalMs = 100;
constexpr int kPeopleInRun = 3;

// Quiet means: no answer of the GUI thread later than this...
constexpr int kLateMs = 20;
// ...for this long after a step (a second after start-up and after a run, whose last steps come late).
constexpr int kQuietMs = 500;
constexpr int kLongQuietMs = 1000;
// After the last key, long enough for a settings write that typing postpones (at most half a second).
constexpr int kAfterTypingMs = 1000;

// The end of a step is noticed at a tick, so step times can be longer than the real wait by about
// this much.
constexpr int kTickMs = 10;

double ms(std::int64_t ns)
{
    return double(ns) / 1e6;
}

// Compares class names up the inheritance chain, so a type declared in QML still matches by the
// C++ class it is built on, and Qt's private classes need no header here.
bool isA(const QObject *object, const char *className)
{
    for (const QMetaObject *m = object->metaObject(); m; m = m->superClass()) {
        if (qstrcmp(m->className(), className) == 0)
            return true;
    }
    return false;
}

QString textOf(const QObject *object)
{
    // An object without a "text" property gives an invalid variant, which cannot convert and so
    // reads as an empty string.
    const QVariant v = object->property("text");
    return v.canConvert<QString>() ? v.toString() : QString();
}

} // namespace

std::optional<GuiDriver::Phase> GuiDriver::phaseNamed(const QString &name)
{
    // The names are spelled only in nameOf(); a new phase has to be added to this list as well as
    // to the switch there, or its name is not recognised.
    for (const Phase p :
        { Phase::Empty, Phase::Startup, Phase::Lists, Phase::Reload, Phase::Search, Phase::Editor, Phase::Run }) {
        if (nameOf(p) == name)
            return p;
    }
    return std::nullopt;
}

QString GuiDriver::nameOf(Phase phase)
{
    // These strings must equal the phase names the benchmark puts in PARLANE_GUI_PROBE.
    switch (phase) {
    case Phase::Empty:
        return QStringLiteral("empty");
    case Phase::Startup:
        return QStringLiteral("startup");
    case Phase::Lists:
        return QStringLiteral("lists");
    case Phase::Reload:
        return QStringLiteral("reload");
    case Phase::Search:
        return QStringLiteral("search");
    case Phase::Editor:
        return QStringLiteral("editor");
    case Phase::Run:
        return QStringLiteral("run");
    }
    return QString();
}

GuiDriver::GuiDriver(GuiWatch &watch, Phase phase,
    std::function<void(const std::function<void(QObject *)> &)> newObjects, QObject *parent)
    : QObject(parent)
    , m_watch(watch)
    , m_phase(phase)
    , m_newObjects(std::move(newObjects))
{
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &GuiDriver::tick);
}

void GuiDriver::attach(QQuickWindow *window)
{
    m_window = window;
    // With a threaded render loop the signal comes from the render thread. The direct connection
    // stamps the time there, at once; a queued one would wait for a busy GUI thread and show the
    // frame too late. That is why the field is atomic, and the exchange succeeds only while it is
    // still 0, so later frames leave it alone.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            std::int64_t none = 0;
            m_firstFrameAt.compare_exchange_strong(none, GuiWatch::now());
        },
        Qt::DirectConnection);
    // Before the first tick, so that a load already under way is known when the start-up step is
    // first asked whether it is done.
    trackNewObjects();
    plan();
    m_tick.start();
    // A step that hangs somewhere still ends the run, with what the window showed.
    QTimer::singleShot(10 * 60 * 1000, this, [this] { fail(QStringLiteral("the phase took over ten minutes")); });
}

// The phases, as steps. Each step acts once (a click, a key) and then waits for what a person would wait
// for before going on.
void GuiDriver::plan()
{
    // Other phases go through start-up too, but it stays out of their block_ms, which would
    // otherwise show the start instead of the action. The startup_ fields are reported for every
    // phase.
    const bool startupMeasured = m_phase == Phase::Startup || m_phase == Phase::Empty;
    m_steps.append({ QStringLiteral("start-up"), {},
        [this] {
            if (m_firstFrameAt.load() == 0)
                return false;
            const bool shown = startupShown();
            // Stamped once, at the first tick that sees them; the wait for quiet that follows is
            // not part of it.
            if (shown && m_peopleShownAt == 0)
                m_peopleShownAt = GuiWatch::now();
            const bool done = steady(shown, kLongQuietMs);
            // Ready is when the condition began to hold, not when the wait for quiet ended: shown
            // from 800 ms on and accepted at 1800 ms, the window was ready at 800 ms.
            if (done)
                m_readyAt = m_steadySince;
            return done;
        },
        120000, startupMeasured });

    switch (m_phase) {
    case Phase::Empty:
    case Phase::Startup:
        break;

    case Phase::Lists:
        m_steps.append({ QStringLiteral("find the lists"),
            [this] {
                GuiWatch::Busy own(m_watch);
                // The sidebar's rows are delegates with the list's name and count.
                int largest = -1, smallest = std::numeric_limits<int>::max();
                // One pass finds both ends: the group with the most people is the one measured,
                // the one with the fewest is the stepping stone. With a single group, or groups
                // all of one size, both are the same row and the step runs into its 5 s limit.
                for (QQuickItem *row : shownItems()) {
                    if (!isA(row, "QQuickItemDelegate") || !row->property("listCount").isValid() || !onScreen(row))
                        continue;
                    const QString name = row->property("name").toString();
                    const QString count = row->property("listCount").toString();
                    if (name == QLatin1String("All Contacts")) {
                        m_allContacts = row;
                        continue;
                    }
                    // The count is display text, so everything but digits goes first: "1,234"
                    // becomes 1234. Text without a digit gives 0.
                    const int n = QString(count).remove(QRegularExpression(QStringLiteral("[^0-9]"))).toInt();
                    if (n > largest) {
                        largest = n;
                        m_group = row;
                        m_groupName = name;
                        m_groupCount = count;
                    }
                    if (n < smallest) {
                        smallest = n;
                        m_startGroup = row;
                    }
                }
            },
            [this] { return m_allContacts && m_group && m_startGroup && m_startGroup != m_group; }, 5000, false });
        // The application opens on the list chosen last, All Contacts when there is none: a small group
        // first, so that All Contacts is a choice.
        m_steps.append({ QStringLiteral("a small group"), [this] { click(m_startGroup); },
            [this] {
                // Right after the click the rows of the previous list are still on screen, so
                // peopleShown() alone could end the step before its load has begun. A load started
                // since the act is required as well.
                const Step &s = m_steps[m_current];
                return steady(loadSince(s) && peopleShown(), kQuietMs);
            },
            60000, false });
        m_steps.append({ QStringLiteral("All Contacts"), [this] { click(m_allContacts); },
            [this] {
                const Step &s = m_steps[m_current];
                return steady(loadSince(s) && peopleShown(), kQuietMs);
            },
            60000 });
        m_steps.append({ QStringLiteral("a group"), [this] { click(m_group); },
            [this] {
                const Step &s = m_steps[m_current];
                return steady(loadSince(s) && peopleShown(), kQuietMs);
            },
            60000 });
        break;

    case Phase::Reload:
        m_steps.append({ QStringLiteral("Reload from Contacts"), [this] { key(Qt::Key_R, Qt::ControlModifier); },
            [this] {
                // The same people are shown before and after a reload; only the count of loads
                // tells that it took place.
                const Step &s = m_steps[m_current];
                return steady(loadSince(s) && peopleShown(), kQuietMs);
            },
            60000 });
        break;

    case Phase::Search:
        m_steps.append({ QStringLiteral("find the search field"),
            [this] {
                GuiWatch::Busy own(m_watch);
                // Recognised by its placeholder, so a change of that text in the window has to be
                // made here too, or the step times out.
                m_searchField = findShown([](QQuickItem *i) {
                    return isA(i, "QQuickTextInput")
                        && i->property("placeholderText").toString() == QLatin1String("Search people");
                });
            },
            [this] { return bool(m_searchField); }, 5000, false });
        // The address of the member is passed, not its value: while the steps are being laid out
        // the field has not been looked up yet.
        addTyping(kSearch, &m_searchField);
        break;

    case Phase::Editor:
        m_steps.append({ QStringLiteral("find the message editor"),
            [this] {
                GuiWatch::Busy own(m_watch);
                // Takes the first editable text edit in breadth-first order. Another one shown
                // nearer the root of the window would be typed into instead.
                m_editor = findShown(
                    [](QQuickItem *i) { return isA(i, "QQuickTextEdit") && !i->property("readOnly").toBool(); });
            },
            [this] { return bool(m_editor); }, 5000, false });
        addTyping(kMessage, &m_editor);
        break;

    case Phase::Run:
        // Leaves nobody selected, so that the run goes to the people checked in the next step.
        // There is no item to wait for, only quiet.
        m_steps.append({ QStringLiteral("Clear Selection"),
            [this] { key(Qt::Key_D, Qt::ShiftModifier | Qt::ControlModifier); },
            [this] { return steady(true, kQuietMs); }, 30000, false });
        m_steps.append({ QStringLiteral("check people"), [this] { checkPeople(kPeopleInRun); },
            [this] {
                // Fewer boxes found than asked for keeps this false until the timeout, and a box
                // destroyed in the meantime counts as not checked.
                bool all = m_checked.size() == kPeopleInRun;
                for (const QPointer<QQuickItem> &box : std::as_const(m_checked))
                    all = all && box && box->property("checked").toBool();
                return steady(all, kQuietMs);
            },
            30000, false });
        m_steps.append({ QStringLiteral("find the run status"),
            [this] {
                GuiWatch::Busy own(m_watch);
                // Looked up by object name alone, which finds the caption even while it is hidden
                // before the run.
                m_runCaption = byObjectName(QStringLiteral("runCaption"));
            },
            [this] { return bool(m_runCaption); }, 5000, false });
        m_steps.append({ QStringLiteral("Send"), [this] { key(Qt::Key_Return, Qt::ControlModifier); },
            [this] {
                // An alert ends the phase with its text at once, rather than after the step's
                // whole time limit.
                if (const QString alert = alertShown(); !alert.isEmpty())
                    fail(QStringLiteral("an alert came up: ") + alert);
                GuiWatch::Busy own(m_watch);
                // Repeated on each tick until the button is both shown and enabled; a click on a
                // disabled one would start nothing.
                m_start = findShown([](QQuickItem *i) {
                    return i->objectName() == QLatin1String("start") && i->isEnabled();
                });
                return bool(m_start);
            },
            30000 });
        m_steps.append({ QStringLiteral("Start Sending"), [this] { click(m_start); },
            [this] {
                if (const QString alert = alertShown(); !alert.isEmpty())
                    fail(QStringLiteral("an alert came up: ") + alert);
                return steady(runFinished(), kLongQuietMs);
            },
            300000 });
        break;
    }
}

void GuiDriver::addTyping(const QString &text, QPointer<QQuickItem> *field)
{
    // Adds three steps: focus the field, type with pauses, and wait for what the typing left to
    // do. The text must not be empty, because the second step types its first character without a
    // check.
    m_steps.append({ QStringLiteral("click the field"),
        [this, field] {
            click(*field);
            if (*field && !(*field)->hasActiveFocus()) {
                m_notes.append(QStringLiteral("the click did not focus the field; focused it directly"));
                (*field)->forceActiveFocus(Qt::MouseFocusReason);
            }
            // The cursor at the end of what is there, as a person clicking after the text would have it.
            key(Qt::Key_End, Qt::ControlModifier);
        },
        [field] { return *field && (*field)->hasActiveFocus(); }, 5000 });
    // Shared between the lambdas of the later steps, which run long after this function has
    // returned: the index of the next character and the time of the last key.
    auto next = std::make_shared<qsizetype>(0);
    auto lastKeyAt = std::make_shared<std::int64_t>(0);
    m_steps.append({ QStringLiteral("type"),
        [this, text, next, lastKeyAt] {
            type(text.at(0));
            *next = 1;
            *lastKeyAt = GuiWatch::now();
        },
        [this, text, next, lastKeyAt] {
            // The pause is kept after the last key too, so its effect falls inside the step.
            // "maria" is typed at about 0, 100, 200, 300 and 400 ms and the step ends at 500 ms at
            // the earliest.
            if (GuiWatch::now() - *lastKeyAt < std::int64_t(kKeyIntervalMs) * 1'000'000)
                return false;
            if (*next >= text.size())
                return true;
            type(text.at((*next)++));
            *lastKeyAt = GuiWatch::now();
            return false;
        },
        60000 });
    m_steps.append({ QStringLiteral("settle"), {},
        [this, text, field, lastKeyAt] {
            if (GuiWatch::now() - *lastKeyAt < std::int64_t(kAfterTypingMs) * 1'000'000)
                return false;
            // Proves that the keys arrived in this field; blocks measured while they went
            // elsewhere would mean nothing. Only the end is compared, since the field may have
            // held text before.
            if (!*field || !textOf(*field).endsWith(text))
                fail(QStringLiteral("the field reads \"%1\" after typing \"%2\"")
                         .arg(*field ? textOf(*field) : QStringLiteral("(gone)"), text));
            m_typed = textOf(*field);
            return steady(true, kQuietMs);
        },
        30000 });
}

void GuiDriver::tick()
{
    {
        // The scope closes before the step acts: what the application does in answer to a click or
        // key must stay in the measured blocks.
        GuiWatch::Busy own(m_watch);
        trackNewObjects();
    }
    if (m_current >= m_steps.size())
        return;
    Step &s = m_steps[m_current];
    if (s.actedAt == 0) {
        // Taken before the act, so that a load which begins during the click or key itself already
        // counts as new.
        s.loadsAtAct = m_loadsStarted;
        // Steadiness reached in the previous step must not shorten the wait in this one.
        m_steadySince = 0;
        // The first step counts from the start of the watch, not from the first tick, so blocks
        // before the window was attached belong to start-up. The time is set before the act, which
        // puts the act's own duration inside the step.
        s.actedAt = m_current == 0 ? m_watch.started() : GuiWatch::now();
        if (s.act)
            s.act();
    }
    // A step acts and may finish in the same tick; `s` stays valid, the list is not changed after plan().
    if (m_steps[m_current].done()) {
        m_steps[m_current].doneAt = GuiWatch::now();
        if (++m_current == m_steps.size())
            finish();
        // The next step acts on a later tick, after the event loop has had a turn.
        return;
    }
    // Checked only after the step was found not done, so one that finishes late, during a long
    // block, still passes.
    if (GuiWatch::now() - s.actedAt > std::int64_t(s.timeoutMs) * 1'000'000)
        fail(QStringLiteral("\"%1\" did not finish within %2 s").arg(s.name).arg(s.timeoutMs / 1000));
}

// The process's peak resident size so far (VmHWM), as the kernel keeps it.
double GuiDriver::peakResidentKiB()
{
    // Exists on Linux; where the file cannot be opened the result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmHWM:   123456 kB" loses its six-character label, is trimmed and split
        // at the space, and gives 123456.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

void GuiDriver::finish()
{
    m_tick.stop();
    const Step &startup = m_steps.first();
    const std::int64_t first = m_firstFrameAt.load();
    QJsonObject out;
    out[QLatin1String("phase")] = nameOf(m_phase);
    // The benchmark subtracts its own CLOCK_MONOTONIC reading from these times, so the watch has
    // to use the same clock. JSON numbers are doubles, which hold whole nanoseconds exactly up to
    // 2^53, about 104 days.
    out[QLatin1String("app_created_at_ns")] = double(m_watch.started());
    out[QLatin1String("first_frame_at_ns")] = double(first);
    out[QLatin1String("ready_at_ns")] = double(m_readyAt);
    out[QLatin1String("startup_block_ms")] = ms(m_watch.longestBlock(startup.actedAt, startup.doneAt));
    out[QLatin1String("startup_block_after_first_frame_ms")] = ms(m_watch.longestBlock(first, startup.doneAt));
    out[QLatin1String("people_shown_at_ns")] = double(m_peopleShownAt);
    out[QLatin1String("block_until_people_shown_ms")]
        = m_peopleShownAt > 0 ? ms(m_watch.longestBlock(first, m_peopleShownAt)) : 0.0;
    out[QLatin1String("hwm_kib")] = peakResidentKiB();

    std::int64_t from = 0, to = 0;
    QJsonArray steps;
    // The phase reaches from the act of the first measured step to the end of the last one. An
    // unmeasured step between two measured ones would still fall inside block_ms and phase_ms.
    for (const Step &s : std::as_const(m_steps)) {
        if (!s.measured)
            continue;
        if (from == 0)
            from = s.actedAt;
        to = s.doneAt;
        // The benchmark averages steps over its launches by position, so a phase must yield the
        // same steps in the same order each time.
        steps.append(QJsonObject { { QLatin1String("name"), s.name },
            { QLatin1String("block_ms"), ms(m_watch.longestBlock(s.actedAt, s.doneAt)) },
            { QLatin1String("ms"), ms(s.doneAt - s.actedAt) } });
    }
    out[QLatin1String("block_ms")] = ms(m_watch.longestBlock(from, to));
    out[QLatin1String("phase_ms")] = ms(to - from);
    out[QLatin1String("probe_ms")] = ms(m_watch.ownTimeWithin(from, to)); // taken out of the blocks
    out[QLatin1String("steps")] = steps;
    out[QLatin1String("loading_objects")] = int(m_loaders.size());
    out[QLatin1String("loads")] = m_loadsStarted;
    if (!m_groupName.isEmpty()) {
        out[QLatin1String("group")] = m_groupName;
        out[QLatin1String("group_count")] = m_groupCount;
    }
    if (!m_typed.isEmpty())
        out[QLatin1String("typed")] = m_typed;
    if (m_runCaption)
        out[QLatin1String("run_status")] = textOf(m_runCaption);
    if (m_loaders.isEmpty() && m_phase != Phase::Empty)
        m_notes.append(QStringLiteral("no object with a loading property was found: loads ended by quiet alone"));
    out[QLatin1String("notes")] = m_notes;
    // Compact, because the benchmark reads line by line and takes the whole result from one.
    say("result " + QJsonDocument(out).toJson(QJsonDocument::Compact));
    // Posted rather than called, so that the tick in progress returns to the event loop first.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void GuiDriver::fail(const QString &why)
{
    // Does not return, and callers count on that: click() goes on to use an item it has just
    // checked this way.
    say("failed " + why.toUtf8());
    say("on screen: " + describeWindow().toUtf8());
    // _Exit() runs no destructors and no exit handlers and need not flush the streams, so output
    // is pushed out first.
    std::fflush(stdout);
    std::_Exit(3);
}

void GuiDriver::say(const QByteArray &line)
{
    // The prefix lets the benchmark pick these lines out of whatever else the application prints.
    // Flushed each time, since stdout into a pipe is buffered in blocks.
    const QByteArray bytes = "parlane-gui-probe: " + line + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void GuiDriver::loadingChanged()
{
    // Only a change to true counts as a start, but both the start and the end of a load renew the
    // time that steady() waits from.
    QObject *o = sender();
    if (o && o->property("loading").toBool())
        ++m_loadsStarted;
    m_lastLoadingAt = GuiWatch::now();
}

void GuiDriver::trackNewObjects()
{
    if (!m_newObjects)
        return;
    m_newObjects([this](QObject *o) {
        // Items are the screens' own; a `loading` that QML declares is not the application's state.
        if (qobject_cast<QQuickItem *>(o))
            return;
        const QMetaObject *mo = o->metaObject();
        const int index = mo->indexOfProperty("loading");
        if (index < 0)
            return;
        // QML gives the types it generates class names containing "_QML", so this keeps only a
        // bool property declared in C++.
        const QMetaProperty p = mo->property(index);
        if (p.metaType() != QMetaType::fromType<bool>()
            || QByteArray(p.enclosingMetaObject()->className()).contains("_QML"))
            return;
        m_loaders.append(o);
        // The slot is looked up by its text, so renaming it breaks the connection without a
        // compile error. An object with no notify signal is still polled by anyLoading().
        if (p.hasNotifySignal())
            connect(o, p.notifySignal(), this,
                metaObject()->method(metaObject()->indexOfSlot("loadingChanged()")));
        // A load that began before the connection sent its signal unheard, so it is counted here.
        if (p.read(o).toBool()) {
            ++m_loadsStarted;
            m_lastLoadingAt = GuiWatch::now();
        }
    });
}

bool GuiDriver::anyLoading() const
{
    for (const QPointer<QObject> &o : m_loaders) {
        if (o && o->property("loading").toBool())
            return true;
    }
    return false;
}

bool GuiDriver::loadSince(const Step &step) const
{
    // The count only grows: 4 at the act and 5 now means that a load began in this step, even if
    // it is already over.
    return m_loadsStarted > step.loadsAtAct;
}

// True once the condition has held, with nothing loading, for the given time. It has to be asked
// on each tick, as the wait starts at the first call that finds the condition true and starts over
// when one finds it false.
bool GuiDriver::steady(bool what, int ms)
{
    const std::int64_t now = GuiWatch::now();
    if (!what || anyLoading()) {
        m_steadySince = 0;
        return false;
    }
    if (m_steadySince == 0)
        m_steadySince = now;
    const std::int64_t span = std::int64_t(ms) * 1'000'000;
    // The time of the last change catches a load that starts and ends between two ticks, unseen by
    // anyLoading(). With 500 ms asked, a condition true from 1200 ms and a load change at 1300 ms,
    // the earliest end is 1800 ms. The GUI thread must also have answered promptly throughout.
    return now - m_steadySince >= span && now - m_lastLoadingAt >= span && m_watch.quietFor(ms, kLateMs);
}

// --- Parlane's window -------------------------------------------------------------------------------------

bool GuiDriver::isShown(QQuickItem *item) const
{
    // isVisible() already takes the parents into account; the opacity is the item's own, so a
    // faded parent is not noticed. A null item is not shown.
    return item && item->isVisible() && item->window() == m_window && item->width() > 0 && item->height() > 0
        && item->opacity() > 0.01;
}

bool GuiDriver::onScreen(QQuickItem *item) const
{
    // Lists make rows ahead of what they show; a click lands only on what is in view, inside the window and
    // inside every clipping parent.
    const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // The far edges are outside: in a window 800 wide, x = 799 is in view and 800 is not.
    if (c.x() < 0 || c.y() < 0 || c.x() >= m_window->width() || c.y() >= m_window->height())
        return false;
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip() && !p->mapRectToScene(QRectF(0, 0, p->width(), p->height())).contains(c))
            return false;
    }
    return true;
}

QList<QQuickItem *> GuiDriver::shownItems() const
{
    QList<QQuickItem *> out;
    if (!m_window)
        return out;
    // Popups and sheets hang in the overlay, which is in the content item's tree.
    QList<QQuickItem *> queue { m_window->contentItem() };
    QSet<QQuickItem *> seen;
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        // A hidden item is dropped together with everything below it, whose children cannot be
        // visible either.
        if (!item || seen.contains(item) || !item->isVisible())
            continue;
        seen.insert(item);
        // An item without size, or nearly transparent, is left out of the result, but its children
        // are still visited: a plain container of size 0 can hold visible items.
        if (isShown(item))
            out.append(item);
        queue.append(item->childItems());
    }
    return out;
}

QQuickItem *GuiDriver::findShown(const std::function<bool(QQuickItem *)> &match) const
{
    // Walks the whole window again on each call, which is why callers hold a Busy around it.
    for (QQuickItem *item : shownItems()) {
        if (match(item))
            return item;
    }
    return nullptr;
}

QQuickItem *GuiDriver::byObjectName(const QString &name) const
{
    if (!m_window)
        return nullptr;
    // Unlike shownItems(), descends into hidden items and returns them too.
    QList<QQuickItem *> queue { m_window->contentItem() };
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->objectName() == name)
            return item;
        queue.append(item->childItems());
    }
    return nullptr;
}

bool GuiDriver::peopleShown()
{
    // The people list's rows show the person's name in "nameLabel"; the rows are remade on a load.
    if (!isShown(m_nameLabel)) {
        // The label found last is kept, and the window is searched again only once that one is
        // gone or no longer shown, which keeps most ticks cheap.
        GuiWatch::Busy own(m_watch);
        m_nameLabel = findShown([](QQuickItem *i) { return i->objectName() == QLatin1String("nameLabel"); });
    }
    return bool(m_nameLabel);
}

bool GuiDriver::startupShown()
{
    switch (m_phase) {
    // This phase expects no people, so only the first frame and quiet decide.
    case Phase::Empty:
        return true;
    default:
        return peopleShown();
    }
}

bool GuiDriver::runFinished()
{
    if (!isShown(m_runCaption))
        return false;
    // A run that stopped early ends the step as well; the caption is copied into the result as
    // run_status, where the two can be told apart.
    const QString t = textOf(m_runCaption);
    // "3 of 3 · Finished. 3 of 3 processed."
    return t.contains(QLatin1String("Finished.")) || t.contains(QLatin1String("Stopped after"));
}

QString GuiDriver::alertShown()
{
    // Looked for five times a second: a scan of the window on every tick would crowd the application's
    // own events, even with its time taken out of the blocks.
    const std::int64_t now = GuiWatch::now();
    // An empty answer can therefore mean "not looked this time"; an alert may go unnoticed for up
    // to about 200 ms.
    if (now - m_alertCheckedAt < 200'000'000)
        return QString();
    m_alertCheckedAt = now;
    GuiWatch::Busy own(m_watch);
    QQuickItem *text = findShown([](QQuickItem *i) { return i->objectName() == QLatin1String("alertText"); });
    return text ? textOf(text) : QString();
}

void GuiDriver::checkPeople(int count)
{
    QList<QQuickItem *> boxes;
    {
        GuiWatch::Busy own(m_watch);
        for (QQuickItem *i : shownItems()) {
            if (isA(i, "QQuickCheckBox") && i->isEnabled() && !i->property("checked").toBool() && onScreen(i))
                boxes.append(i);
        }
        // The scan gives items in tree order, which need not be their order on screen; sorting by
        // height takes the topmost boxes.
        std::sort(boxes.begin(), boxes.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
    }
    // Outside the Busy scope, so the application's handling of the clicks is not taken for the
    // driver's time. mid() gives fewer boxes when there are not enough.
    for (QQuickItem *box : boxes.mid(0, count)) {
        m_checked.append(box);
        click(box);
    }
}

void GuiDriver::click(QQuickItem *item)
{
    if (!item)
        fail(QStringLiteral("the item to click is gone"));
    // The same centre that onScreen() tests, in window coordinates.
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
}

void GuiDriver::key(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window, Qt::Key(key), modifiers);
}

void GuiDriver::type(QChar c)
{
    // ASCII goes as an ordinary key press with its key code. Any other character, such as "é"
    // (233), is sent as text with an unknown key, which a text field still inserts.
    if (c.unicode() < 128)
        QTest::keyClick(m_window, char(c.unicode()));
    else
        QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString GuiDriver::describeWindow() const
{
    QStringList lines;
    // Only items with a text or an object name are listed, at most 60 of them with 80 characters
    // each, to keep the failure output short.
    for (QQuickItem *item : shownItems()) {
        const QString text = textOf(item);
        if (text.isEmpty() && item->objectName().isEmpty())
            continue;
        lines << QStringLiteral("%1%2 \"%3\"")
                     .arg(QString::fromLatin1(item->metaObject()->className()),
                         item->objectName().isEmpty() ? QString() : QLatin1Char('#') + item->objectName(),
                         text.left(80));
        if (lines.size() >= 60)
            break;
    }
    return lines.join(QLatin1String(" | "));
}
