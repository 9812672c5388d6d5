// Loaded into the real application with LD_PRELOAD: finds the main window and the application model
// through Qt's object hooks (the ones debugging tools use) and hangs a FrameProbe on them, so start-up is
// measured on the program users run, without a hook in its code.

#include "FrameProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>
#include <mutex>
#include <unistd.h>
#include <unordered_set>

extern "C" Q_DECL_IMPORT quintptr qtHookData[];

namespace {

// Indices into qtHookData, as Qt's private qhooks_p.h numbers them (stable since Qt 5.4).
enum HookIndex { AddQObject = 3, RemoveQObject = 4, Startup = 5 };

std::mutex g_lock;
std::unordered_set<QObject *> *g_objects = nullptr; // objects made on the main thread, alive

void added(QObject *o)
{
    // The main thread is the one whose id is the process's.
    if (gettid() != getpid())
        return;
    std::lock_guard g(g_lock);
    g_objects->insert(o);
}

void removed(QObject *o)
{
    std::lock_guard g(g_lock);
    g_objects->erase(o);
}

QObject *findModel()
{
    std::lock_guard g(g_lock);
    for (QObject *o : *g_objects) {
        if (qstrcmp(o->metaObject()->className(), "AppModel") == 0)
            return o;
    }
    return nullptr;
}

// Application-wide event filter: the window's first expose comes before its first frame, and by then
// both it and the model are fully made.
class Watcher : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_probe && event->type() == QEvent::Expose) {
            if (auto *window = qobject_cast<QQuickWindow *>(watched)) {
                QObject *model = findModel();
                m_probe = new FrameProbe(window, model, this);
                if (!model)
                    FrameProbe::say("no-model");
            }
        }
        return false;
    }

private:
    FrameProbe *m_probe = nullptr;
};

void startup()
{
    qApp->installEventFilter(new Watcher);
}

__attribute__((constructor)) void install()
{
    g_objects = new std::unordered_set<QObject *>;
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(&added);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&removed);
    qtHookData[Startup] = reinterpret_cast<quintptr>(&startup);
}

} // namespace
