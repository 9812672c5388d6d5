#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The columns sheet of a spreadsheet list ("Columns of Members.csv"): every column with three of its
// values, and which of them hold the phone number, the first name, the name and (if any) what tells the
// people apart. The phone column is an index into `columns`; the others, which may be none, index
// `columnsOrNone`, whose first entry is "None".
class ColumnsChoice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString listId READ listId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList columns READ columns NOTIFY changed)
    // Each column's sample values, joined for one line of the sheet.
    Q_PROPERTY(QStringList samples READ samples NOTIFY changed)
    // The columns with "None" first, for the pickers whose choice may be none.
    Q_PROPERTY(QStringList columnsOrNone READ columnsOrNone NOTIFY changed)
    Q_PROPERTY(int phoneColumn READ phoneColumn NOTIFY changed)
    Q_PROPERTY(int firstNamePick READ firstNamePick NOTIFY changed)
    Q_PROPERTY(int namePick READ namePick NOTIFY changed)
    Q_PROPERTY(int identityPick READ identityPick NOTIFY changed)

public:
    explicit ColumnsChoice(QObject *parent = nullptr);

    struct Shown
    {
        QString listId;
        QString fileName;
        QStringList columns;
        QStringList samples;
        int phone = -1;
        int firstName = -1;
        int name = -1;
        int identity = -1;
    };
    // Opens the sheet on these columns.
    void show(const Shown &shown);

    bool isOpen() const { return m_open; }
    QString listId() const { return m_shown.listId; }
    QString title() const { return QStringLiteral("Columns of ") + m_shown.fileName; }
    QStringList columns() const { return m_shown.columns; }
    QStringList samples() const { return m_shown.samples; }
    QStringList columnsOrNone() const { return QStringList { QStringLiteral("None") } + m_shown.columns; }
    int phoneColumn() const { return m_shown.phone; }
    int firstNameColumn() const { return m_shown.firstName; }
    int nameColumn() const { return m_shown.name; }
    int identityColumn() const { return m_shown.identity; }
    int firstNamePick() const { return m_shown.firstName + 1; }
    int namePick() const { return m_shown.name + 1; }
    int identityPick() const { return m_shown.identity + 1; }

    // The user's choice, the optional ones as picks of `columnsOrNone`; closes the sheet. "None" leaves a
    // role to the file's own reading (for the identity: none).
    Q_INVOKABLE void choose(int phone, int firstNamePick, int namePick, int identityPick);
    Q_INVOKABLE void close();

signals:
    void changed();
    void chosen(const QString &listId, int phone, int firstName, int name, int identity);

private:
    bool m_open = false;
    Shown m_shown;
};
