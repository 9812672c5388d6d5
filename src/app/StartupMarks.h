#pragma once

// Moments of a start, for taking its time apart: with the build option PARLANE_STARTUP_MARKS and the
// environment variable of the same name set, each mark writes its name and the monotonic clock's reading
// in milliseconds to standard error, on the clock a launcher reads just before it starts the program.
// Without the option a mark is nothing at all.
namespace StartupMarks {
#ifdef PARLANE_STARTUP_MARKS
void mark(const char *name);
#else
inline void mark(const char *) { }
#endif
} // namespace StartupMarks
