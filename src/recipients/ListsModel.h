#pragma once

#include <ListInfo.h>
#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class RecipientsController;
Q_MOC_INCLUDE("RecipientsController.h")

// The sidebar's lists: All Contacts first, then the Contacts groups in the model's order, then the
// spreadsheets the user added under their own heading, with the row of the chosen list and the window
// title that follows from it.
class ListsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(RecipientsController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY selectedChanged)

public:
    enum Role {
        ListIdRole = Qt::UserRole + 1,
        NameRole,
        CountRole,
        IconRole,
        // The heading a row stands under: empty for the address book's lists, "Spreadsheets" for the others.
        SectionRole,
        SpreadsheetRole,
        // The line under a spreadsheet's name: why it shows nobody, or how its text was read; empty when none.
        CaptionRole,
        ProblemRole,
    };
    Q_ENUM(Role)

    explicit ListsModel(QObject *parent = nullptr);

    RecipientsController *controller() const { return m_model; }
    void setController(RecipientsController *controller);
    int count() const { return int(m_rows.size()); }
    // The row whose id is the chosen list; -1 when none is.
    int selectedRow() const { return m_selectedRow; }
    // The chosen list's name, or "Parlane" without one.
    QString windowTitle() const { return m_title; }
    Q_INVOKABLE QString listIdAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void controllerChanged();
    void countChanged();
    void selectedChanged();

private:
    void sync();

    QPointer<RecipientsController> m_model;
    QList<ListInfo> m_rows;
    int m_selectedRow = -1;
    QString m_title = QStringLiteral("Parlane");
};
