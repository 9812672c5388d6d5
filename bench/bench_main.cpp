// The benchmarks. Besides Google Benchmark's own flags: --data=DIR (the generated data, default
// bench-data) and --build=DIR (the build folder holding the application, default the one above this
// program).

#include "BenchEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <vector>

int main(int argc, char *argv[])
{
    QString data = QStringLiteral("bench-data");
    QString build;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--data="))
            data = QString::fromLocal8Bit(a.mid(7));
        else if (a.startsWith("--build="))
            build = QString::fromLocal8Bit(a.mid(8));
        else
            rest.push_back(argv[i]);
    }
    int restc = int(rest.size());
    rest.push_back(nullptr);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(restc, rest.data());
    BenchEnv::setDataRoot(data);
    BenchEnv::setBuildFolder(
        build.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("..")) : build);
    if (!BenchEnv::data().isComplete(BenchEnv::data().readOptions())) {
        std::fprintf(
            stderr, "parlane-bench: no generated data in %s (run parlane-bench-data first)\n", qPrintable(data));
        return 1;
    }
    benchmark::Initialize(&restc, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restc, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
