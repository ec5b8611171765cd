// The oracle: random sequences of a technician's steps on the shared layers
// against the simulated gateway, with faults on the wire and refusals, each
// step held against the gateway's true state. By default a fixed list of
// seeds runs; KVX_ORACLE_SECONDS=N runs random seeds for N seconds;
// KVX_ORACLE_SEED=N replays one sequence and prints its steps as they run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>

#include "tests/comm/oracle_sequence.h"

namespace kvx::test::oracle {
namespace {

// About fifteen seconds of an optimised build; KVX_ORACLE_SEQUENCES takes
// fewer where each costs more (an unoptimised sanitizer build).
constexpr std::uint64_t kCiSequences = 2000;
// Failures shown with their whole step list, then a few by their seed alone;
// the rest are counted.
constexpr std::size_t kFailuresShown = 3;
constexpr std::size_t kSeedsListed = 30;

std::optional<std::uint64_t> NumberFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const std::uint64_t number = std::strtoull(text, &end, 10);
    if (*end != '\0') {
        return std::nullopt;
    }
    return number;
}

std::string Replay(std::uint64_t seed) {
    return "KVX_ORACLE_SEED=" + std::to_string(seed);
}

std::string Report(const SequenceOutcome& outcome) {
    std::string text = "seed " + std::to_string(outcome.seed) + " broke at step " +
                       std::to_string(outcome.steps) + " (replay with " + Replay(outcome.seed) +
                       ")\n";
    for (const std::string& step : outcome.stepLog) {
        text += "  " + step + "\n";
    }
    for (const std::string& violation : outcome.violations) {
        text += "  ! " + violation + "\n";
    }
    return text;
}

TEST(Oracle, TechnicianSequencesKeepTheToolTrueToTheGateway) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t sequences = 0;
    std::size_t steps = 0;
    std::size_t failures = 0;
    std::string listed;
    auto run = [&](std::uint64_t seed, std::ostream* trace) {
        const SequenceOutcome outcome = RunSequence(seed, trace);
        ++sequences;
        steps += outcome.steps;
        if (outcome.ok()) {
            return;
        }
        if (++failures <= kFailuresShown) {
            ADD_FAILURE() << Report(outcome);
        } else if (failures <= kFailuresShown + kSeedsListed) {
            listed += "seed " + std::to_string(seed) + ": " + outcome.violations.front() + "\n";
        }
    };

    if (const std::optional<std::uint64_t> seed = NumberFromEnvironment("KVX_ORACLE_SEED")) {
        run(*seed, &std::cout);
    } else if (const std::optional<std::uint64_t> seconds =
                   NumberFromEnvironment("KVX_ORACLE_SECONDS")) {
        std::random_device device;
        const auto end = start + std::chrono::seconds(*seconds);
        while (std::chrono::steady_clock::now() < end) {
            run(std::uint64_t{device()} << 32 | device(), nullptr);
        }
    } else {
        const std::uint64_t count =
            NumberFromEnvironment("KVX_ORACLE_SEQUENCES").value_or(kCiSequences);
        for (std::uint64_t seed = 1; seed <= count; ++seed) {
            run(seed, nullptr);
        }
    }

    if (failures > kFailuresShown) {
        ADD_FAILURE() << listed << failures - kFailuresShown << " more broken sequences, "
                      << std::min(failures - kFailuresShown, kSeedsListed) << " listed above";
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::cout << "oracle: " << sequences << " sequences, " << steps << " steps, " << failures
              << " broken, in " << elapsed.count() << " s ("
              << static_cast<double>(sequences) / elapsed.count() << " sequences/s)\n";
}

}  // namespace
}  // namespace kvx::test::oracle
