#pragma once

#include <LogEntry.h>
#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ReplyTracker;
class Runner;
Q_MOC_INCLUDE("ReplyTracker.h")
Q_MOC_INCLUDE("Runner.h")

// The runner's activity log, newest entry first. New entries are inserted at the top and an entry the
// engine brings to its outcome later changes in place, so the list never rebuilds while a run goes on.
class ActivityListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Runner *runner READ runner WRITE setRunner NOTIFY runnerChanged)
    // Who answered: each row then tells whether its person replied. May stay null.
    Q_PROPERTY(ReplyTracker *replies READ replies WRITE setReplies NOTIFY repliesChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The chosen sending number: a text that went out on another of the user's lines says so in its row.
    Q_PROPERTY(QString senderNumber READ senderNumber WRITE setSenderNumber NOTIFY senderNumberChanged)

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        NameRole,
        StatusRole,
        ServiceRole,
        DetailRole,
        TimeRole,
        DetailLineRole,
        TimeTextRole,
        SymbolRole,
        ToneRole,
        ReplyLineRole,
    };
    Q_ENUM(Role)

    explicit ActivityListModel(QObject *parent = nullptr);

    Runner *runner() const { return m_runner; }
    void setRunner(Runner *runner);
    ReplyTracker *replies() const;
    void setReplies(ReplyTracker *replies);
    int count() const { return int(m_entries.size()); }
    QString senderNumber() const { return m_sender; }
    void setSenderNumber(const QString &number);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void runnerChanged();
    void repliesChanged();
    void countChanged();
    void senderNumberChanged();

private:
    void syncLog();
    void syncEntry(int logIndex);

    // Handed over during the run and still waiting for its verdict from the history.
    bool checking(const LogEntry &e) const;
    void syncAll();
    void syncReplies();

    QPointer<Runner> m_runner;
    QPointer<ReplyTracker> m_replies;
    QString m_sender;
    // A copy of the log in the runner's order (oldest first); row r shows entry size - 1 - r.
    QList<LogEntry> m_entries;
};
