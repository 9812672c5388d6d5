#pragma once

#include "RunEntriesModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <RunSummary.h>
#include <Worker.h>
#include <qcoro/qcorotask.h>

class RecipientsController;
class ReplyTracker;
class RunController;
class Runner;
Q_MOC_INCLUDE("RecipientsController.h")
Q_MOC_INCLUDE("ReplyTracker.h")
Q_MOC_INCLUDE("RunController.h")
Q_MOC_INCLUDE("Runner.h")

// Every run name of the logs folder, newest first, for the Runs view: each run's date, the list it came from
// as far as its name tells (a name the list proposed: the list's name and a date), its counts and their
// shares of the run's people for the bar; and the entries of the run chosen. The logs are read on a worker
// each time the view is shown, when a run ends and when somebody opts out or is allowed again.
class RunsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecipientsController *recipients READ recipients WRITE setRecipients NOTIFY wiringChanged)
    Q_PROPERTY(RunController *runController READ runController WRITE setRunController NOTIFY wiringChanged)
    Q_PROPERTY(ReplyTracker *replies READ replies WRITE setReplies NOTIFY wiringChanged)
    Q_PROPERTY(Runner *runner READ runner WRITE setRunner NOTIFY wiringChanged)
    // The chosen sending number: a text that went out on another line says so in its row.
    Q_PROPERTY(QString senderNumber READ senderNumber WRITE setSenderNumber NOTIFY wiringChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int chosenRow READ chosenRow NOTIFY chosenChanged)
    Q_PROPERTY(bool hasChosen READ hasChosen NOTIFY chosenChanged)
    Q_PROPERTY(QString chosenRunName READ chosenRunName NOTIFY chosenChanged)
    Q_PROPERTY(QString chosenCaption READ chosenCaption NOTIFY chosenChanged)
    Q_PROPERTY(QString chosenProblem READ chosenProblem NOTIFY chosenChanged)
    Q_PROPERTY(QString chosenLogFileUrl READ chosenLogFileUrl NOTIFY chosenChanged)
    Q_PROPERTY(bool canSendAgain READ canSendAgain NOTIFY canSendAgainChanged)
    Q_PROPERTY(RunEntriesModel *entries READ entries CONSTANT)

public:
    enum Role {
        RunNameRole = Qt::UserRole + 1,
        ListNameRole,
        DateTextRole,
        CountsTextRole,
        RepliesTextRole,
        ProblemRole,
        SentShareRole,
        UnconfirmedShareRole,
        FailedShareRole,
        SkippedShareRole,
        ChosenRole,
    };
    Q_ENUM(Role)

    explicit RunsModel(QObject *parent = nullptr);

    RecipientsController *recipients() const;
    void setRecipients(RecipientsController *recipients);
    RunController *runController() const;
    void setRunController(RunController *controller);
    ReplyTracker *replies() const;
    void setReplies(ReplyTracker *replies);
    Runner *runner() const;
    void setRunner(Runner *runner);
    QString senderNumber() const { return m_sender; }
    void setSenderNumber(const QString &number);

    bool shown() const { return m_shown; }
    bool loading() const { return m_loading; }
    int count() const { return int(m_rows.size()); }
    int chosenRow() const;
    bool hasChosen() const { return chosenRow() >= 0; }
    QString chosenRunName() const;
    // "From the list Book Club · 9 Mar 2025 · 14:05"
    QString chosenCaption() const;
    QString chosenProblem() const;
    QString chosenLogFileUrl() const;
    bool canSendAgain() const;
    RunEntriesModel *entries() { return &m_entries; }
    // The runs as last read, newest first.
    QList<RunSummary> summaries() const;

    // Shows the view and reads the logs again; close() goes back to the chosen list.
    Q_INVOKABLE void show();
    Q_INVOKABLE void close();
    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshTask();
    Q_INVOKABLE void choose(int row);
    QCoro::Task<> chooseTask(int row);
    // Chooses the run's list (when its name tells it) and its run name, and goes back to the list: the
    // people its log counts as sent show as already sent and are skipped as always.
    Q_INVOKABLE void sendAgain();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "12 sent · 1 not confirmed · 2 failed · 0 skipped", and "3 replied · 1 asked to stop".
    static QString countsText(const RunSummary &run);
    static QString repliesText(const RunSummary &run);

signals:
    void wiringChanged();
    void shownChanged();
    void loadingChanged();
    void countChanged();
    void chosenChanged();
    void canSendAgainChanged();

private:
    struct Row
    {
        RunSummary run;
        QString listId;
        QString listName;
    };
    void setLoading(bool on);
    void refreshWhenShown();
    // The run name the reply tracker follows, whose replies are known.
    QString followedRunName() const;
    // The one call that names the run of a send again.
    void useRunName(const QString &runName);

    QPointer<RecipientsController> m_recipients;
    QPointer<RunController> m_runController;
    QPointer<ReplyTracker> m_replies;
    QPointer<Runner> m_runner;
    QString m_sender;
    bool m_shown = false;
    bool m_loading = false;
    QList<Row> m_rows;
    QString m_chosenPath; // the chosen run's log; empty for none
    RunEntriesModel m_entries;
    quint64 m_readNumber = 0;
    quint64 m_chooseNumber = 0;
    // Last, so it goes first: its destructor waits for reads still running.
    Worker m_worker;
};
