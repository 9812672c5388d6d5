#pragma once

#include <QUuid>

// A random (version 4) UUID for an identity that lives in memory only, such as a run-log entry's. Drawn from
// a generator seeded once per thread from the system's random source: as unique as QUuid::createUuid(),
// without asking the system for randomness every time (a run log of ten thousand lines gets ten thousand).
QUuid freshUuid();
// The version 4 UUID of 128 random bits (six of them then fixed by the version and the variant).
QUuid version4Uuid(quint64 high, quint64 low);
