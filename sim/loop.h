#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/device.h"
#include "sim/hart_frame.h"

namespace kvx::sim {

// One frame seen on the wire.
struct FrameRecord {
    std::uint64_t atMs = 0;           // master frames: when complete; replies: when they start
    int device = -1;                  // -1 for the master, else the index of the replying device
    bool checksumOk = true;           // false for a master frame that failed its checksum
    bool collided = false;            // a master frame sent while a slave was still talking
    std::vector<std::uint8_t> bytes;  // as on the wire, preambles (and injected faults) included
};

using TrafficHook = std::function<void(const FrameRecord&)>;
// Answers requests in place of the devices, e.g. with replies recorded earlier;
// no bytes for silence.
using Responder = std::function<Transmission(const MasterFrame&)>;

// A HART loop of up to 16 simulated gateways sharing one wire at 1200 baud.
// The master's bytes reach every device; the addressed one answers after the
// turnaround, one character per 11/1200 s. A new request cancels replies that
// have not begun yet: a slave that hears the master has given up on it. A
// request sent while a slave is still talking collides with it, and no device
// can read it. Nothing here waits: time is what the caller says it is.
class Loop {
  public:
    static constexpr std::size_t kMaxDevices = 16;
    static constexpr std::uint32_t kDefaultTurnaroundMs = 20;
    static constexpr std::uint32_t kFirstDeviceId = 0x2B0001;

    // Adds a gateway; nullptr when the loop is full, the poll address is above
    // 63, or the poll address or the device identifier is taken. A device identifier of 0 gets one
    // that is unique on the loop.
    Device* addDevice(DeviceSetup setup);
    std::size_t deviceCount() const { return devices_.size(); }
    Device& device(std::size_t index) { return *devices_.at(index); }
    Device* deviceAt(std::uint8_t pollAddress);

    void setTurnaroundMs(std::uint32_t milliseconds) { turnaroundMs_ = milliseconds; }
    // Sees every master frame and every reply.
    void setTrafficHook(TrafficHook hook) { hook_ = std::move(hook); }
    // Every readable request goes to `responder` instead of the devices; its
    // replies keep the loop's turnaround and pace.
    void setResponder(Responder responder) { responder_ = std::move(responder); }

    // The master's bytes, heard at nowMs (a whole frame or any part of one).
    void hearMaster(const std::uint8_t* bytes, std::size_t count, std::uint64_t nowMs);
    // Moves the slave bytes that have arrived by nowMs to `out`; never waits.
    std::size_t takeArrived(std::uint8_t* out, std::size_t capacity, std::uint64_t nowMs);
    // When the next slave byte arrives, if one is on its way.
    std::optional<std::uint64_t> nextArrivalMs() const;

  private:
    struct Arrival {
        std::uint64_t startUs;  // when its transmission begins
        std::uint64_t atUs;
        std::uint8_t byte;
    };

    bool hasDeviceId(std::uint32_t deviceId) const;
    void answer(const MasterFrame& frame, std::uint64_t nowMs);
    std::optional<FrameRecord> respond(const MasterFrame& frame, std::uint32_t& delayMs);
    std::optional<FrameRecord> devicesReply(const MasterFrame& frame, std::uint64_t nowMs,
                                            std::uint32_t& delayMs);
    void transmit(const std::vector<std::uint8_t>& bytes, std::uint64_t startUs);
    void dropRepliesNotStartedBy(std::uint64_t nowMs);
    bool slaveTalkingAt(std::uint64_t nowMs) const;
    void record(const FrameRecord& record) const;

    std::vector<std::unique_ptr<Device>> devices_;
    MasterFrameParser parser_;
    std::deque<Arrival> wire_;
    std::uint64_t wireFreeUs_ = 0;
    std::uint32_t turnaroundMs_ = kDefaultTurnaroundMs;
    TrafficHook hook_;
    Responder responder_;
};

}  // namespace kvx::sim
