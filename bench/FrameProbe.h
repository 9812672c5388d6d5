#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>

class QQuickWindow;

// Watches a window's frames and reports on standard output, each line prefixed "parlane-probe: ": "first"
// at the first frame on screen, "full" at the first frame built after the application model finished
// starting up (bootstrapped, not loading), then "hwm <KiB>" (the process's peak resident size), and quits
// the application. Without a model, the first frame is the full one.
//
// Frames may be rendered on the render thread: readiness is set on the main thread and taken over while
// the two threads are in step (afterSynchronizing), so "full" is a frame whose scene holds the loaded list.
class FrameProbe : public QObject
{
    Q_OBJECT

public:
    FrameProbe(QQuickWindow *window, QObject *model, QObject *parent = nullptr);

    static void say(const char *what);

public slots:
    void check();

private:
    static void finish();

    QPointer<QObject> m_model;
    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_synced { false };
    std::atomic<bool> m_first { false };
    std::atomic<bool> m_full { false };
};
