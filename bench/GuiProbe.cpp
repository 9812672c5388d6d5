// Loaded into the real application with LD_PRELOAD: from the moment the application object exists a
// watcher thread measures how long the GUI thread goes without answering (GuiWatch), and once the window
// is shown a driver works it through one phase (GuiDriver) and prints what was measured. The phase is
// named by PARLANE_GUI_PROBE: empty, startup, lists, reload, search, editor or run.

#include "GuiDriver.h"
#include "GuiWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <unordered_set>

extern "C" Q_DECL_IMPORT quintptr qtHookData[];

namespace {

// Indices into qtHookData, as Qt's private qhooks_p.h numbers them (stable since Qt 5.4).
enum HookIndex { AddQObject = 3, RemoveQObject = 4 };

std::mutex g_lock;
std::unordered_set<QObject *> *g_fresh = nullptr; // made on the main thread, alive, not yet seen by the driver

void added(QObject *o)
{
    // The main thread is the one whose id is the process's.
    if (gettid() != getpid())
        return;
    std::lock_guard g(g_lock);
    g_fresh->insert(o);
}

void removed(QObject *o)
{
    std::lock_guard g(g_lock);
    g_fresh->erase(o);
}

// Objects are looked at one tick after they were made, when their constructors have long finished.
void takeFresh(const std::function<void(QObject *)> &look)
{
    std::lock_guard g(g_lock);
    for (QObject *o : *g_fresh)
        look(o);
    g_fresh->clear();
}

// The first window the application shows is its main window; the filter goes once it is found.
class WindowCatcher : public QObject
{
public:
    explicit WindowCatcher(GuiDriver *driver)
        : m_driver(driver)
    { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            if (auto *window = qobject_cast<QQuickWindow *>(watched)) {
                qApp->removeEventFilter(this);
                m_driver->attach(window);
                deleteLater();
            }
        }
        return false;
    }

private:
    GuiDriver *m_driver;
};

void start()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const QString name = qEnvironmentVariable("PARLANE_GUI_PROBE");
    const auto phase = GuiDriver::phaseNamed(name);
    if (!phase) {
        std::fprintf(stdout, "parlane-gui-probe: failed no such phase \"%s\"\n", qPrintable(name));
        std::fflush(stdout);
        std::_Exit(3);
    }
    auto *watch = new GuiWatch;
    watch->setParent(qApp); // its thread ends with the application
    auto *driver = new GuiDriver(*watch, *phase, &takeFresh, watch);
    qApp->installEventFilter(new WindowCatcher(driver));
}

[[gnu::constructor]] void install()
{
    // The programs the application starts (the Messages substitute) run as they would without the probe.
    unsetenv("LD_PRELOAD");
    g_fresh = new std::unordered_set<QObject *>;
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(&added);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&removed);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
