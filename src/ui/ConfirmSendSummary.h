#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppModel;

// What the confirmation sheet states about the run it is about to start, kept in step with the model while
// the sheet is open: the count, the example of the first checked person who can be sent, sender and pace.
class ConfirmSendSummary : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasExample READ hasExample NOTIFY changed)
    Q_PROPERTY(QString exampleCaption READ exampleCaption NOTIFY changed)
    Q_PROPERTY(QString exampleText READ exampleText NOTIFY changed)
    Q_PROPERTY(QString fromText READ fromText NOTIFY changed)
    Q_PROPERTY(QString paceText READ paceText NOTIFY changed)

public:
    explicit ConfirmSendSummary(QObject *parent = nullptr);

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    void setModel(AppModel *model);

    int count() const;
    QString title() const;
    bool hasExample() const;
    QString exampleCaption() const;
    QString exampleText() const;
    QString fromText() const;
    QString paceText() const;

signals:
    void modelChanged();
    void changed();

private:
    QPointer<AppModel> m_model;
};
