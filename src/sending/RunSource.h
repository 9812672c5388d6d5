#pragma once

#include "Item.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

// The people a run is made of, as the recipients list holds them. The list lives above the sending engine,
// so the engine sees it only through this.
class RunSource
{
public:
    virtual ~RunSource() = default;
    // A list is being read; its people and checks are not yet the ones shown.
    virtual bool loading() const = 0;
    virtual qsizetype selectionCount() const = 0;
    // The run name the already-sent marks of the people were computed with.
    virtual QString loadedRunName() const = 0;
    // One item per checked person who can be texted, in list order.
    virtual QList<Item> checkedItems() const = 0;
    // The sentence saying that the log of loadedRunName() is there and cannot be read; empty when it reads.
    virtual QString runLogProblem() const { return {}; }
    // Reads the list again under the current run name; false when it could not be read.
    virtual QCoro::Task<bool> reloadForRun() = 0;
};
