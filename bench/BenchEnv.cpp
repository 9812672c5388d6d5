#include "BenchEnv.h"

#include "PeakMemory.h"

#include <QDir>
#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<BenchData> &dataStore()
{
    static std::unique_ptr<BenchData> d;
    return d;
}

QString &buildStore()
{
    static QString path;
    return path;
}

} // namespace

void BenchEnv::setDataRoot(const QString &root)
{
    dataStore() = std::make_unique<BenchData>(root);
}

const BenchData &BenchEnv::data()
{
    if (!dataStore())
        setDataRoot(QStringLiteral("bench-data"));
    return *dataStore();
}

const BenchData &BenchEnv::largeData()
{
    static const BenchData large(data().root() + QStringLiteral("-large"));
    return large;
}

void BenchEnv::setBuildFolder(const QString &folder)
{
    buildStore() = QDir(folder).absolutePath();
}

QString BenchEnv::appProgram()
{
    // Another build of the application, for comparing two builds in one run on the same data.
    if (const QString other = qEnvironmentVariable("PARLANE_BENCH_APP"); !other.isEmpty())
        return other;
    return QDir(buildStore()).filePath(QStringLiteral("parlane"));
}

QString BenchEnv::probeLibrary()
{
    return QDir(buildStore()).filePath(QStringLiteral("bench/libparlane-startup-probe.so"));
}

QString BenchEnv::windowProgram()
{
    return QDir(buildStore()).filePath(QStringLiteral("bench/parlane-bench-window"));
}

QString BenchEnv::phoneFirstUseProgram()
{
    return QDir(buildStore()).filePath(QStringLiteral("bench/parlane-bench-phone-first-use"));
}

QString BenchEnv::guiProbeLibrary()
{
    return QDir(buildStore()).filePath(QStringLiteral("bench/libparlane-gui-probe.so"));
}

QString BenchEnv::messagesProgram()
{
    return QDir(buildStore()).filePath(QStringLiteral("parlane-messages-sim"));
}

void BenchEnv::reportMemory(benchmark::State &state, const PeakMemory &memory)
{
    constexpr double MiB = 1024.0 * 1024.0;
    state.counters["op_peak_MiB"] = benchmark::Counter(double(memory.growth()) / MiB);
    state.counters["rss_peak_MiB"] = benchmark::Counter(double(memory.processPeak()) / MiB);
}

double BenchEnv::fastest(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}
