#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class GuiWatch;
class QQuickItem;
class QQuickWindow;

// Works Parlane's main window the way a person does (clicks, keys, shortcuts) through one of the phases
// below, and reports how long the GUI thread went without answering in it, as seen by GuiWatch.
//
// Everything the probe knows about Parlane's window is in GuiDriver.cpp: the objectNames and labels it
// finds things by, the shortcuts, what "the list has loaded" looks like. Nothing calls the application's
// C++ interface; the one thing read from it is a `loading` property, wherever an object has one, to know
// when a load that runs in the background has ended. When the window changes, this is the file to adapt.
//
// Every run starts the same way: from the start of the application until its window has shown a frame,
// the list has loaded and the GUI thread has been quiet for a second ("start-up"). Then comes the phase:
//
//   lists    (unmeasured: the smallest group the sidebar shows) click "All Contacts" in the sidebar, then
//            the largest group it shows without scrolling; each time until the list has loaded and all
//            is quiet
//   reload   Ctrl+R ("Reload from Contacts") until the reload has ended and all is quiet
//   search   click the search field and type a name, a key every 100 ms, then a second to settle
//   editor   click the message editor and type a message, a key every 100 ms, then a second to settle
//   run      (unmeasured: Clear Selection, check the first three people) Ctrl+Return ("Send…"), "Start
//            Sending" in the sheet, until the run has finished and all is quiet
//   startup  nothing more
//   empty    start-up alone, on a window with no list to wait for: Parlane on an empty home, or the bare
//            Qt Quick window of the start-up floor
//
// The result is one line on standard output, "parlane-gui-probe: result {json}", then the application is
// asked to quit; a step that does not happen in time prints "parlane-gui-probe: failed ..." and exits 3.
class GuiDriver : public QObject
{
    Q_OBJECT

public:
    enum class Phase { Empty, Startup, Lists, Reload, Search, Editor, Run };
    static std::optional<Phase> phaseNamed(const QString &name);
    static QString nameOf(Phase phase);

    // `newObjects` hands over, on the GUI thread, each object made on it since the last call.
    GuiDriver(GuiWatch &watch, Phase phase, std::function<void(const std::function<void(QObject *)> &)> newObjects,
        QObject *parent = nullptr);

    // The window the application showed first.
    void attach(QQuickWindow *window);

private slots:
    void loadingChanged();

private:
    struct Step
    {
        QString name;
        std::function<void()> act; // may be empty
        std::function<bool()> done;
        int timeoutMs = 30000;
        bool measured = true; // part of the phase
        int loadsAtAct = 0;
        std::int64_t actedAt = 0;
        std::int64_t doneAt = 0;
    };

    void plan();
    void tick();
    void finish();
    static double peakResidentKiB();
    [[noreturn]] void fail(const QString &why);
    void say(const QByteArray &line);

    // The window, as a person sees it.
    QList<QQuickItem *> shownItems() const;
    QQuickItem *findShown(const std::function<bool(QQuickItem *)> &match) const;
    QQuickItem *byObjectName(const QString &name) const; // shown or not
    bool isShown(QQuickItem *item) const;
    bool onScreen(QQuickItem *item) const;
    void click(QQuickItem *item);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(QChar c);
    QString describeWindow() const;

    // What the phases wait for.
    bool peopleShown();
    bool startupShown();
    bool runFinished();
    QString alertShown();
    void checkPeople(int count);
    bool anyLoading() const;
    void trackNewObjects();
    // The window's state has held `what` for `ms`, nothing has been loading for as long, and the GUI thread
    // has answered promptly all that time.
    bool steady(bool what, int ms);
    bool loadSince(const Step &step) const;

    void addTyping(const QString &text, QPointer<QQuickItem> *field);

    GuiWatch &m_watch;
    Phase m_phase;
    std::function<void(const std::function<void(QObject *)> &)> m_newObjects;
    QPointer<QQuickWindow> m_window;
    QTimer m_tick;
    QList<Step> m_steps;
    int m_current = 0;

    QList<QPointer<QObject>> m_loaders; // objects with a `loading` property
    int m_loadsStarted = 0;
    std::int64_t m_lastLoadingAt = 0;
    std::int64_t m_steadySince = 0;
    bool m_lastSteadyState = false;

    std::atomic<std::int64_t> m_firstFrameAt { 0 };
    std::int64_t m_readyAt = 0; // start-up: the list shown and nothing loading, for good
    std::int64_t m_peopleShownAt = 0; // start-up: the first tick that found a person's row on screen
    QPointer<QQuickItem> m_nameLabel;
    QPointer<QQuickItem> m_allContacts;
    QPointer<QQuickItem> m_group;
    QPointer<QQuickItem> m_startGroup;
    QString m_groupName;
    QString m_groupCount;
    QPointer<QQuickItem> m_searchField;
    QPointer<QQuickItem> m_editor;
    QPointer<QQuickItem> m_start;
    QPointer<QQuickItem> m_runCaption;
    QList<QPointer<QQuickItem>> m_checked;
    std::int64_t m_alertCheckedAt = 0;
    QString m_typed;
    QJsonArray m_notes;
};
