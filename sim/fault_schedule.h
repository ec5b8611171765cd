#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "sim/fault_plan.h"

namespace kvx::sim {

// Standing faults for trying a tool over a long session. Each gateway counts
// the requests addressed to it from 1, answered or not, so that the pattern
// is the same on every run. A 0 leaves a pattern out.
struct FaultSchedule {
    std::uint32_t busyEvery = 0;
    std::uint32_t badChecksumEvery = 0;
    std::uint32_t truncateEvery = 0;
    std::uint32_t noiseEvery = 0;
    // Requests answered before the gateway goes dead; none: it never does.
    std::optional<std::uint32_t> silentAfter = std::nullopt;
    std::uint32_t spellAnswered = 0;           // after this many requests answered,
    std::uint32_t spellSilent = 0;             // this many go unanswered, over and over
    std::array<std::uint8_t, 256> refusals{};  // by command: the response code, 0 for none

    // Puts the faults of the gateway's `request`-th request, for `command`,
    // into its plan. Faults already planned for that reply stay as they are.
    void prepare(FaultPlan& plan, std::uint64_t request, std::uint8_t command) const;

    bool operator==(const FaultSchedule&) const = default;
};

class Loop;
struct FrameRecord;

// Makes the gateways on the loop (those there now and those added later)
// follow `schedule`; `log` still sees the traffic. The schedule hears each
// request on the wire just before the gateways answer it.
void scheduleFaults(Loop& loop, const FaultSchedule& schedule,
                    std::function<void(const FrameRecord&)> log = {});

}  // namespace kvx::sim
