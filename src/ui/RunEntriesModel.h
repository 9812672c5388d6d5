#pragma once

#include <LogEntry.h>
#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ReplyTracker;
Q_MOC_INCLUDE("ReplyTracker.h")

// The entries of one past run name's log, newest first, with the roles and texts of the activity list. Who
// replied is told only for the run name the reply tracker follows.
class RunEntriesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The runs model holds the entries of the chosen run.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        StatusRole,
        DetailLineRole,
        TimeTextRole,
        SymbolRole,
        ToneRole,
        ReplyLineRole,
    };
    Q_ENUM(Role)

    explicit RunEntriesModel(QObject *parent = nullptr);

    // `replies`: the tracker when these are the entries of the run name it follows, else null. A text that
    // left from another line than `senderNumber` says so, as in the activity list.
    void setEntries(const QList<LogEntry> &entries, ReplyTracker *replies, const QString &senderNumber);
    int count() const { return int(m_entries.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void syncReplies();

    QList<LogEntry> m_entries; // in the log's order; row r shows entry size - 1 - r
    QPointer<ReplyTracker> m_replies;
    QString m_sender;
    QDate m_lastDay; // the newest entry's day: entries of other days carry their date
};
