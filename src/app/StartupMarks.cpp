#include "StartupMarks.h"

#ifdef PARLANE_STARTUP_MARKS
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

const bool s_enabled = std::getenv("PARLANE_STARTUP_MARKS") != nullptr;

// The first of the program's own code to run: the libraries are loaded and their initialisers done.
[[maybe_unused]] const bool s_loaded = (StartupMarks::mark("libraries-loaded"), true);

} // namespace

void StartupMarks::mark(const char *name)
{
    if (!s_enabled)
        return;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "startup-mark %s %.3f\n", name, double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6);
}
#endif
