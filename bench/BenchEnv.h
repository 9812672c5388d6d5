#pragma once

#include "BenchData.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <vector>

class PeakMemory;

// What every benchmark of the run shares: the data root and the programs it starts.
class BenchEnv
{
public:
    static void setDataRoot(const QString &root);
    static const BenchData &data();
    // The larger homes (20,000 people, 5M messages), generated beside the data root in "<root>-large" only
    // for the benchmarks that ask for them.
    static const BenchData &largeData();
    // The build folder: the application, the start-up probe and the empty-window program are found in it.
    static void setBuildFolder(const QString &folder);
    static QString appProgram();
    static QString probeLibrary();
    static QString windowProgram();
    static QString phoneFirstUseProgram();
    static QString guiProbeLibrary();
    static QString messagesProgram(); // the Messages substitute the application hands its texts to

    // The memory columns of the report, in MiB: the peak growth during the measured work, and the
    // process's peak resident size (set-up included).
    static void reportMemory(benchmark::State &state, const PeakMemory &memory);

    // The fastest repetition: on a machine shared with other work it is the best estimate of the cost of
    // the code itself; the report uses it next to the median.
    static double fastest(const std::vector<double> &values);
};
