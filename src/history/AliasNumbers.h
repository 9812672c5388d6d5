#pragma once

#include <QStringList>

class AliasSource;

// The phone numbers registered with Messages on this computer.
QStringList aliasNumbers(const AliasSource &source);
