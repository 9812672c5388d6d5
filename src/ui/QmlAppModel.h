#pragma once

#include <AppModel.h>
#include <QtQml/qqml.h>

// Makes AppModel a QML type name (for typed properties); QML never creates one.
struct QmlAppModel
{
    Q_GADGET
    QML_FOREIGN(AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_UNCREATABLE("The application has one model, made at start.")
};
