#pragma once

#include <cstdint>
#include <span>

namespace kvx {

// What went over the line, for a traffic monitor or a trace file.

enum class FrameDirection : std::uint8_t {
    Request,  // a master frame as written, preambles included
    Reply,    // what came back, delimiter first; empty when nothing did
};

// Why a reply carries nothing for its request.
enum class FrameFailure : std::uint8_t {
    None,
    NoReply,      // not one byte of a frame in time
    Incomplete,   // fewer bytes than the frame's byte count announced
    BadChecksum,  // every byte there, and the checksum does not check out
    WrongAnswer,  // a valid frame from another address or for another command
    Busy,         // a valid frame with response code 32: the device is busy
};

struct FrameEvent {
    std::uint64_t timeMs = 0;  // the link's monotonic clock
    FrameDirection direction = FrameDirection::Request;
    FrameFailure failure = FrameFailure::None;
    // Valid for the call only: copy what is kept.
    std::span<const std::uint8_t> bytes;
};

// Told of every frame the engine sends and of every reply it receives or
// misses, on the thread that drives the engine, as it happens. The call must
// be short: the line waits for it.
class FrameObserver {
  public:
    virtual ~FrameObserver() = default;
    virtual void OnFrame(const FrameEvent& event) = 0;
};

}  // namespace kvx
