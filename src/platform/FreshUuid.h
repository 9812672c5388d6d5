#pragma once

#include <QUuid>

// A random (version 4) UUID for an identity that lives in memory only, such as a run-log entry's. Drawn from
// a generator seeded once per thread from the system's random source: as unique as QUuid::createUuid(),
// without asking the system for randomness every time (a run log of ten thousand lines gets ten thousand).
QUuid freshUuid();
// `n` of them at once into `out`, for a reader that gives each of thousands of entries one.
void fillFreshUuids(QUuid *out, qsizetype n);
