#pragma once

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

// A process a test starts dies with the test, also when the test itself is killed (a ctest timeout): the
// kernel sends it SIGKILL when its parent goes.
inline void dieWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Asks the process to end, and kills it when it has not within the time.
inline void stopProcess(QProcess &process, int graceMs = 5000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(graceMs);
    }
}
