#include "FrameProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaMethod>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

FrameProbe::FrameProbe(QQuickWindow *window, QObject *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    connect(
        window, &QQuickWindow::afterSynchronizing, this,
        [this] {
            if (m_ready.load())
                m_synced.store(true);
        },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (!m_first.exchange(true))
                say("first");
            if (m_synced.load() && !m_full.exchange(true)) {
                say("full");
                QMetaObject::invokeMethod(
                    qApp, [] { finish(); }, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    if (m_model) {
        const QMetaObject *mo = m_model->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("check()"));
        for (const char *signal : { "bootstrappedChanged()", "loadingChanged()" }) {
            const int index = mo->indexOfSignal(signal);
            if (index >= 0)
                connect(m_model, mo->method(index), this, slot);
        }
    }
    check();
    window->update();
    // A window that never shows its full frame must not hang the benchmark run.
    QTimer::singleShot(60000, this, [] {
        say("timeout");
        QCoreApplication::exit(2);
    });
}

void FrameProbe::check()
{
    if (!m_model || (m_model->property("bootstrapped").toBool() && !m_model->property("loading").toBool()))
        m_ready.store(true);
}

void FrameProbe::say(const char *what)
{
    std::fprintf(stdout, "parlane-probe: %s\n", what);
    std::fflush(stdout);
}

void FrameProbe::finish()
{
    QByteArray kib = "0";
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                kib = line.mid(6).trimmed().split(' ').first();
        }
    }
    say(("hwm " + kib).constData());
    QCoreApplication::exit(0);
}
