#pragma once

#include <cstdio>
#include <cstdlib>

// A promise of the code under test that an input broke: stop as a crash, so the fuzzer keeps the input and
// the replay of the corpus fails until it is fixed.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)
