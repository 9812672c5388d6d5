#pragma once

#include <QtQml/qqml.h>
#include <Runner.h>

// Makes Runner a QML type name, so screens compare `runner.state` with Runner.running and so on.
struct QmlRunner
{
    Q_GADGET
    QML_FOREIGN(Runner)
    QML_NAMED_ELEMENT(Runner)
    QML_UNCREATABLE("The model owns the one sending engine.")
};
