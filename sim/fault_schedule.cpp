#include "sim/fault_schedule.h"

#include <utility>
#include <vector>

#include "sim/hart_frame.h"
#include "sim/loop.h"

namespace kvx::sim {
namespace {

bool falls(std::uint64_t request, std::uint32_t every) {
    return every != 0 && request % every == 0;
}

bool silentFor(const FaultSchedule& s, std::uint64_t request) {
    if (s.silentAfter && request > *s.silentAfter) {
        return true;
    }
    const std::uint64_t cycle = std::uint64_t{s.spellAnswered} + s.spellSilent;
    return s.spellSilent != 0 && (request - 1) % cycle >= s.spellAnswered;
}

// A fault planned by hand for the next replies already covers this one, and
// injecting it again would cut it short.
void planOnce(FaultPlan& plan, Fault fault, std::uint32_t amount = 0) {
    if (plan.remaining(fault) == 0) {
        plan.inject(fault, 1, amount);
    }
}

// The request in a master frame the loop heard, which the record holds whole.
std::optional<MasterFrame> requestIn(const FrameRecord& record) {
    MasterFrameParser parser;
    for (std::uint8_t b : record.bytes) {
        if (parser.feed(b, record.atMs)) {
            return parser.frame();
        }
    }
    return std::nullopt;
}

// Hears the requests on the wire before the gateways do and plans the faults
// of their replies.
class ScheduleListener {
  public:
    ScheduleListener(Loop& loop, const FaultSchedule& schedule, TrafficHook log)
        : loop_(&loop), schedule_(schedule), log_(std::move(log)) {}

    void operator()(const FrameRecord& record) {
        if (log_) {
            log_(record);
        }
        if (record.device >= 0 || !record.checksumOk || record.collided) {
            return;  // a reply, or a request no gateway answers
        }
        if (const std::optional<MasterFrame> request = requestIn(record)) {
            prepareReplies(*request);
        }
    }

  private:
    void prepareReplies(const MasterFrame& request) {
        requests_.resize(loop_->deviceCount());
        for (std::size_t i = 0; i < requests_.size(); ++i) {
            Device& device = loop_->device(i);
            if (device.isAddressed(request)) {
                schedule_.prepare(device.faults(), ++requests_[i], request.command());
            }
        }
    }

    Loop* loop_;
    FaultSchedule schedule_;
    TrafficHook log_;
    std::vector<std::uint64_t> requests_;  // heard so far, by gateway
};

}  // namespace

void FaultSchedule::prepare(FaultPlan& plan, std::uint64_t request, std::uint8_t command) const {
    const std::pair<std::uint32_t, Fault> kRepeating[] = {
        {busyEvery, Fault::Busy},
        {badChecksumEvery, Fault::BadChecksum},
        {truncateEvery, Fault::Truncated},
        {noiseEvery, Fault::NoiseBefore},
    };
    for (const auto& [every, fault] : kRepeating) {
        if (falls(request, every)) {
            planOnce(plan, fault);
        }
    }
    // The refusal's code takes the place of busy's 32 when both fall on one reply.
    if (refusals[command] != 0) {
        planOnce(plan, Fault::ResponseCode, refusals[command]);
    }
    if (silentFor(*this, request)) {
        planOnce(plan, Fault::Silence);
    }
}

void scheduleFaults(Loop& loop, const FaultSchedule& schedule, TrafficHook log) {
    loop.setTrafficHook(ScheduleListener(loop, schedule, std::move(log)));
}

}  // namespace kvx::sim
