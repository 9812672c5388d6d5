// Loaded into the real application with LD_PRELOAD by the start test: the application runs exactly as it is
// built, and after PARLANE_QUIT_AFTER_MS milliseconds it leaves through its own event loop, as a quit from
// its menu does, wherever its start-up has got to.
#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>

namespace {

// The programs the application starts must run as they would without the test.
[[gnu::constructor]] void forgetPreload()
{
    unsetenv("LD_PRELOAD");
}

void quitLater()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("PARLANE_QUIT_AFTER_MS", &ok);
    if (ok)
        QTimer::singleShot(ms, QCoreApplication::instance(), &QCoreApplication::quit);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(quitLater)
