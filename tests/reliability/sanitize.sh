# Settings of the sanitized test run (./test --sanitize), sourced by ./test.
#
# The whole suite is built with AddressSanitizer and UndefinedBehaviorSanitizer; any memory error or undefined
# behaviour fails the test that met it. Leak checking is off for the suite as a whole, because tests end with
# coroutines still parked on their virtual clocks (a paused run, a settlement not yet due), whose frames are
# never freed; the fuzz replays and the reliability tests turn it back on for themselves (their CMakeLists),
# with the system libraries' own leaks listed in lsan.supp. The e2e suite preloads its driver library into
# the application, hence verify_asan_link_order=0.
_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PARLANE_SANITIZE_CMAKE=(
    # GCC's uninitialised-use analysis sees false positives through the sanitizers' instrumentation.
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-maybe-uninitialized"
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"
)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:verify_asan_link_order=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$_here/lsan.supp:print_suppressions=0}
# Every process runs a few times slower: fewer kills, still hundreds over the crash tests.
export PARLANE_RELIABILITY_KILLS=${PARLANE_RELIABILITY_KILLS:-100}
unset _here
