#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kvx::test::oracle {

struct SequenceOutcome {
    std::uint64_t seed = 0;
    std::size_t steps = 0;                // steps run, the failing one included
    std::vector<std::string> stepLog;     // per step: what the technician did, what came of it
    std::vector<std::string> violations;  // what the last step run broke

    bool ok() const { return violations.empty(); }
};

// One seeded sequence of a technician's steps on the shared layers against a
// simulated gateway, with faults on the wire and refusals, on the virtual
// clock; after each step the tool's picture, files and reports are held
// against the gateway's true state. The sequence ends at the first step that
// breaks an invariant. `trace`, when given, hears each step as it ends.
SequenceOutcome RunSequence(std::uint64_t seed, std::ostream* trace);

}  // namespace kvx::test::oracle
