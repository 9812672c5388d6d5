// Loaded into the real application with LD_PRELOAD, the way inspection tools get into Qt programs: the
// application runs exactly as it is built and installed, wiring and all, and the road is walked from inside
// its own event loop once its window is up.

#include "RoadDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The programs the application starts (the Messages substitute and its settler) must run as they would
// without the test, so they don't inherit the driver.
[[gnu::constructor]] void forgetPreload()
{
    unsetenv("LD_PRELOAD");
}

void walkTheRoad()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const QString shots = qEnvironmentVariable("PARLANE_E2E_SCREENSHOTS");
    if (shots.isEmpty())
        return;
    const int limitSeconds = qEnvironmentVariableIntValue("PARLANE_E2E_LIMIT_SECONDS");
    // A road that hangs somewhere still ends, with a picture of where.
    auto *watchdog = new QTimer(QCoreApplication::instance());
    watchdog->setSingleShot(true);
    QObject::connect(watchdog, &QTimer::timeout, [] {
        std::fputs("e2e: FAILED: the road took too long\n", stderr);
        std::fflush(stderr);
        _exit(3);
    });
    watchdog->start((limitSeconds > 0 ? limitSeconds : 540) * 1000);

    QTimer::singleShot(0, QCoreApplication::instance(), [shots] {
        const QString substitute
            = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("parlane-messages-sim"));
        RoadDriver driver(QDir::homePath(), substitute, shots);
        QCoreApplication::exit(driver.run());
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(walkTheRoad)
