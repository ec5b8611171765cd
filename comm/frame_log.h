#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/frame_tap.h"
#include "engine/link_layer.h"

namespace kvx {

class SharedState;

// One frame as the log keeps it.
struct LoggedFrame {
    std::uint64_t sequence = 0;  // 1, 2, ... over the session
    std::uint64_t timeMs = 0;
    FrameDirection direction = FrameDirection::Request;
    FrameFailure failure = FrameFailure::None;
    std::uint8_t deviceRevision = 0;  // names the gateway's commands
    std::uint16_t length = 0;
    std::array<std::uint8_t, LinkLayer::kBufferSize> bytes{};

    std::span<const std::uint8_t> view() const { return std::span(bytes).first(length); }
};

// The frames of a session, told by the engine's frame tap: the last
// `capacity` kept in memory for the traffic monitor (room for them is taken
// once, so a frame costs a copy and no allocation), and, while a trace is
// open, every frame written to it as it happens. Told on the thread that
// drives the engine, read from any.
class FrameLog : public FrameObserver {
  public:
    static constexpr std::size_t kDefaultCapacity = 10'000;

    explicit FrameLog(const SharedState& shared, std::size_t capacity = kDefaultCapacity);
    ~FrameLog() override;
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    void OnFrame(const FrameEvent& event) override;

    // The kept frames told after `sequence`, oldest first.
    std::vector<LoggedFrame> FramesAfter(std::uint64_t sequence) const;
    // The sequence number of the last frame told; 0 before the first.
    std::uint64_t lastSequence() const;
    // Forgets the kept frames; a trace goes on.
    void Clear();

    // Writes every frame from now on to the file at `path` (replacing it),
    // after the trace header naming the port and the date. False, with the
    // system's reason, when the file cannot be made.
    bool StartTrace(const std::string& path, const std::string& port, const std::string& date,
                    std::string& error);
    void StopTrace();

  private:
    const SharedState& shared_;
    mutable std::mutex mutex_;
    std::vector<LoggedFrame> ring_;
    std::size_t kept_ = 0;
    std::uint64_t sequence_ = 0;
    std::FILE* trace_ = nullptr;
    bool traceStarted_ = false;  // the trace has had its first frame
    std::uint64_t traceStartMs_ = 0;
};

}  // namespace kvx
