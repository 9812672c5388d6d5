#pragma once

#include "BenchData.h"

#include <QString>
#include <benchmark/benchmark.h>

class PeakMemory;

// What every benchmark of the run shares: the data root and the programs it starts.
class BenchEnv
{
public:
    static void setDataRoot(const QString &root);
    static const BenchData &data();
    static void setWindowProgram(const QString &path);
    static QString windowProgram();

    // The memory columns of the report, in MiB: the peak growth during the measured work, and the
    // process's peak resident size (set-up included).
    static void reportMemory(benchmark::State &state, const PeakMemory &memory);
};
