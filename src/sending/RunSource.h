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
    // The chosen list's name as the sidebar shows it.
    virtual QString listName() const = 0;
    // The already-sent marks are those of the plan's current run name.
    virtual bool marksCurrent() const = 0;
    // One item per checked person who can be texted, in list order.
    virtual QList<Item> checkedItems() const = 0;
    // The sentence saying that the log the marks were read from is there and cannot be read; empty when it
    // reads.
    virtual QString runLogProblem() const { return {}; }
    // Completes once the people are read under the plan's current run name, reading them again if they are
    // not; false when they could not be read.
    virtual QCoro::Task<bool> readUnderRunName() = 0;
};
