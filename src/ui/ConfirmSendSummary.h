#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class RecipientsController;
Q_MOC_INCLUDE("RecipientsController.h")

// What the confirmation sheet states about the run it is about to start, kept in step with the model while
// the sheet is open: the count, the example of the first checked person who can be sent, sender and pace.
class ConfirmSendSummary : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecipientsController *recipients READ recipients WRITE setRecipients NOTIFY recipientsChanged)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString skippedText READ skippedText NOTIFY changed)
    Q_PROPERTY(bool hasExample READ hasExample NOTIFY changed)
    Q_PROPERTY(QString exampleCaption READ exampleCaption NOTIFY changed)
    Q_PROPERTY(QString exampleText READ exampleText NOTIFY changed)
    Q_PROPERTY(QString fromText READ fromText NOTIFY changed)
    Q_PROPERTY(QString paceText READ paceText NOTIFY changed)

public:
    explicit ConfirmSendSummary(QObject *parent = nullptr);

    RecipientsController *recipients() const { return m_model; }
    void setRecipients(RecipientsController *recipients);

    int count() const;
    QString title() const;
    // Who the run name leaves out although checked; empty when nobody.
    QString skippedText() const;
    bool hasExample() const;
    QString exampleCaption() const;
    QString exampleText() const;
    QString fromText() const;
    QString paceText() const;

signals:
    void recipientsChanged();
    void changed();

private:
    QPointer<RecipientsController> m_model;
};
