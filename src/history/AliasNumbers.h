#pragma once

#include "NumberInfo.h"

#include <QList>
#include <QStringList>

class AliasSource;

// The phone numbers registered with Messages on this computer.
QStringList aliasNumbers(const AliasSource &source);

// The candidate sending numbers: the history's lines in their order, then each registered number the list
// does not hold yet, with no messages. Numbers are compared as written: one the history stores differently
// is offered twice.
QList<NumberInfo> sendingNumbers(QList<NumberInfo> fromHistory, const QStringList &registered);
