#pragma once

#include <AppModel.h>
#include <Composer.h>
#include <FirstStartFlow.h>
#include <HistoryAccess.h>
#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <RecipientsController.h>
#include <RunController.h>
#include <Runner.h>
#include <TestSend.h>
#include <memory>

class QTcpServer;

struct ModelFixture;
class SimulatedMessages;

// The world a screen test runs in: a fresh home with an address book, a Messages history with
// conversations on the user's lines, Messages itself played in-process on virtual time, and a real
// AppModel on top, started up. QML reaches it as the singleton `Fixture` (import ParlaneTest).
class UiFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppModel *model READ model NOTIFY modelChanged)
    Q_PROPERTY(Runner *runner READ runner NOTIFY modelChanged)
    Q_PROPERTY(QStringList openedUrls READ openedUrls)
    Q_PROPERTY(int settingsRaised READ settingsRaised)
    Q_PROPERTY(int quits READ quits)
    Q_PROPERTY(int messagesOpened READ messagesOpened)
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)
    Q_PROPERTY(int trappedConnections READ trappedConnections)

public:
    explicit UiFixture(QObject *parent = nullptr);
    ~UiFixture() override;

    AppModel *model() const;
    Runner *runner() const;
    QStringList openedUrls() const;
    int settingsRaised() const;
    int quits() const;
    int messagesOpened() const;
    QString screenshotDir() const;

    // Throws the previous world away and builds a new one. Options, all optional:
    //   terms (bool, true)          the terms are accepted
    //   sender (string, "+15559876543")  the chosen sending number; "" for none
    //   list (string, "g-book")     the stored list; "" for none (start-up then picks All Contacts)
    //   noList (bool, false)        clear the chosen list after start-up
    //   contactsAllowed (bool, true)
    //   history (bool, true)        a readable Messages history exists
    //   numbers (bool, true)        the history has conversations and registered lines (false: none found)
    //   groups (bool, true)         the address book has groups
    //   template (string)           the message of the stored list
    //   notes (map id → text), picks (list of ids checked in the stored list)
    //   sentBefore (bool, true)     Eva was already texted under today's run name
    //   bigList (int, 0)            a group "g-big" of that many generated people, with conversations
    //   optedOut (list of ids)      people of the address book who replied "Stop" a day ago
    //   bootstrap (bool, true)      run the start-up sequence
    Q_INVOKABLE void setUp(const QVariantMap &options = {});

    // Virtual time: moves the clock, waking whatever sleeps on it.
    Q_INVOKABLE void advance(int ms);
    // Advances in steps until predicate() is true or limitMs of virtual time have passed; returns the result.
    Q_INVOKABLE bool advanceUntil(const QJSValue &predicate, int limitMs, int stepMs = 100);
    // Makes the Messages history readable, as granting Full Disk Access does (for a world set up without).
    Q_INVOKABLE void grantHistoryAccess();
    // Messages refuses the next n scripts with the given error message.
    Q_INVOKABLE void refuseNextSends(int n, const QString &message);
    // Texts to this number never settle, so the engine keeps waiting for the history's verdict.
    Q_INVOKABLE void neverSettle(const QString &number);
    // Texts to this number go out on another of the user's lines.
    Q_INVOKABLE void goesOutOn(const QString &number, const QString &line);
    // The person writes back `text` this long after a text reaches them.
    Q_INVOKABLE void repliesAfter(const QString &number, int ms, const QString &text);
    // Adds a person to the address book (and to a group, when given), as if added in Contacts.
    Q_INVOKABLE void addContact(const QString &id, const QString &given, const QString &family, const QString &phone,
        const QString &group = QString());
    // Makes a folder of that name in the per-user data folder that holds Parlane's (where syncing programs
    // keep their address books) and answers its path.
    Q_INVOKABLE QString makeDataFolder(const QString &name) const;
    // Writes a file of that name and UTF-8 text in the test's home (a spreadsheet to add) and answers its path.
    Q_INVOKABLE QString writeHomeFile(const QString &name, const QString &text) const;
    // A key press and release delivered to a window (a QWindow, such as an ApplicationWindow), through the
    // application's shortcut handling as typed keys go.
    Q_INVOKABLE void keyClick(QObject *window, int key, int modifiers = 0);
    // Saves what a whole window shows (an ApplicationWindow with its menu bar, say) as shotPath(name).
    Q_INVOKABLE bool saveWindow(QObject *window, const QString &name) const;
    // Where a screenshot named `name` goes: <build>/tests/ui/screenshots/<name>.png (the folder is made).
    Q_INVOKABLE QString shotPath(const QString &name) const;
    // Listens on a free local port and counts every connection made to it (a picture a screen would fetch);
    // answers the port.
    Q_INVOKABLE int listenForConnections();
    int trappedConnections() const { return m_connections; }
    // Monotonic wall time in microseconds, for measuring how long the screens take.
    Q_INVOKABLE double wallMicros() const;

signals:
    void modelChanged();

private:
    void seed(const QVariantMap &options);

    std::unique_ptr<SimulatedMessages> m_sim;
    std::unique_ptr<ModelFixture> m_world;
    QTcpServer *m_trap = nullptr;
    int m_connections = 0;
};
