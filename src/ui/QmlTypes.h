#pragma once

#include <AppConfig.h>
#include <ChannelChoice.h>
#include <ColumnsChoice.h>
#include <Composer.h>
#include <HistoryAccess.h>
#include <ListsModel.h>
#include <PhoneCheck.h>
#include <QtQml/qqml.h>
#include <RecipientListModel.h>
#include <RecipientsController.h>
#include <ReplyTracker.h>
#include <RunController.h>
#include <RunPlan.h>
#include <Runner.h>
#include <Settings.h>
#include <TestSend.h>

// The feature objects and list models of the libraries below, known to the screens by type. Those
// libraries carry no QML type data of their own, so their types are declared here.

struct QmlSettings
{
    Q_GADGET
    QML_FOREIGN(Settings)
    QML_NAMED_ELEMENT(Settings)
    QML_UNCREATABLE("The application owns the settings.")
};

// The settings record as the screens read it: a copy, written back whole through Settings.config.
struct QmlAppConfig
{
    Q_GADGET
    QML_FOREIGN(AppConfig)
    QML_VALUE_TYPE(appConfig)
};

struct QmlRecipientsController
{
    Q_GADGET
    QML_FOREIGN(RecipientsController)
    QML_NAMED_ELEMENT(RecipientsController)
    QML_UNCREATABLE("The application owns the recipients.")
};

struct QmlColumnsChoice
{
    Q_GADGET
    QML_FOREIGN(ColumnsChoice)
    QML_NAMED_ELEMENT(ColumnsChoice)
    QML_UNCREATABLE("The recipients controller owns the columns sheet.")
};

struct QmlReplyTracker
{
    Q_GADGET
    QML_FOREIGN(ReplyTracker)
    QML_NAMED_ELEMENT(ReplyTracker)
    QML_UNCREATABLE("The application owns the replies.")
};

struct QmlComposer
{
    Q_GADGET
    QML_FOREIGN(Composer)
    QML_NAMED_ELEMENT(Composer)
    QML_UNCREATABLE("The application owns the composer.")
};

struct QmlHistoryAccess
{
    Q_GADGET
    QML_FOREIGN(HistoryAccess)
    QML_NAMED_ELEMENT(HistoryAccess)
    QML_UNCREATABLE("The application owns the history access.")
};

struct QmlRunController
{
    Q_GADGET
    QML_FOREIGN(RunController)
    QML_NAMED_ELEMENT(RunController)
    QML_UNCREATABLE("The application owns the run controller.")
};

struct QmlRunPlan
{
    Q_GADGET
    QML_FOREIGN(RunPlan)
    QML_NAMED_ELEMENT(RunPlan)
    QML_UNCREATABLE("The application owns the run plan.")
};

struct QmlTestSend
{
    Q_GADGET
    QML_FOREIGN(TestSend)
    QML_NAMED_ELEMENT(TestSend)
    QML_UNCREATABLE("The application owns the test send.")
};

struct QmlChannelChoice
{
    Q_GADGET
    QML_FOREIGN(ChannelChoice)
    QML_NAMED_ELEMENT(ChannelChoice)
    QML_UNCREATABLE("The application owns the channel choice.")
};

struct QmlPhoneCheck
{
    Q_GADGET
    QML_FOREIGN(PhoneCheck)
    QML_NAMED_ELEMENT(PhoneCheck)
    QML_UNCREATABLE("The application owns the check with the phone.")
};

struct QmlRunner
{
    Q_GADGET
    QML_FOREIGN(Runner)
    QML_NAMED_ELEMENT(Runner)
    QML_UNCREATABLE("The application owns the sending engine.")
};

struct QmlRecipientListModel
{
    Q_GADGET
    QML_FOREIGN(RecipientListModel)
    QML_NAMED_ELEMENT(RecipientListModel)
};

struct QmlListsModel
{
    Q_GADGET
    QML_FOREIGN(ListsModel)
    QML_NAMED_ELEMENT(ListsModel)
};
