#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/sim_link.h"

namespace kvx::bench {

// What one character costs at 1200 baud with 11 bits a character.
inline constexpr double kCharacterMs = 11.0 * 1000.0 / 1200.0;
// What HART lets pass between a reply and the next request.
inline constexpr double kLinkGrantMs = 73.0;

// One request and its reply as the wire saw them.
struct Transaction {
    std::uint8_t command = 0;
    std::uint64_t startMs = 0;     // the request's first byte
    std::uint64_t elapsedMs = 0;   // until the next request (or the end of the run)
    std::size_t requestChars = 0;  // preambles included
    std::size_t replyChars = 0;    // 0 when nothing came back
    double boundMs = 0;            // what the line itself needs for it
};

// The transactions of a recorded run that ended at `endMs`; the device
// answers `turnaroundMs` after a request.
std::vector<Transaction> TransactionsOf(const std::vector<test::WireFrame>& frames,
                                        std::uint64_t endMs, std::uint32_t turnaroundMs);

// A run against the line's own bound, with the engine's fixed costs apart.
struct LineBudget {
    std::size_t transactions = 0;
    std::uint64_t elapsedMs = 0;
    double boundMs = 0;
    double keyingMs = 0;          // the modem's switch to transmit before each request
    double delayOverGrantMs = 0;  // the post-command delay beyond the link grant time
    double otherMs = 0;           // the rest: the reply waited for in 10 ms steps

    double ratio() const { return boundMs > 0 ? static_cast<double>(elapsedMs) / boundMs : 0; }
};

LineBudget BudgetOf(const std::vector<Transaction>& transactions);

}  // namespace kvx::bench
