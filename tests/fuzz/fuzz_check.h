#pragma once

#include <cstdio>
#include <cstdlib>

namespace kvx::fuzz {

// Stops the run when a property of the code under test does not hold;
// libFuzzer keeps the input that broke it.
inline void Require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property does not hold: %s\n", property);
        std::abort();
    }
}

}  // namespace kvx::fuzz
