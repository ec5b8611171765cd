#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/link_io.h"
#include "sim/in_process_endpoint.h"
#include "sim/loop.h"

namespace kvx::test {

// One frame on the wire as the master sees it.
struct WireFrame {
    std::uint64_t atMs = 0;
    bool fromMaster = false;          // true: written by the master; false: a device's reply
    std::vector<std::uint8_t> bytes;  // preambles (and injected faults) included
};

// The engine's LinkIo on a virtual clock, wired to a simulated loop: delayMs
// advances the clock, write costs what a keyed modem write costs, and
// readAvailable hands over what the devices have sent by then. No real time
// passes, so a whole conversation runs in milliseconds and always the same way.
class SimLink : public LinkIo {
  public:
    // Takes over the loop's traffic hook to record the replies.
    explicit SimLink(sim::Loop& loop, std::uint64_t startMs = 0);
    ~SimLink() override;
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    std::size_t write(const std::uint8_t* bytes, std::size_t count) override;
    std::size_t readAvailable(std::uint8_t (&chunk)[kChunkSize]) override;
    void delayMs(std::uint32_t milliseconds) override;
    std::uint64_t tickMs() override;
    void reportError(const std::string& text) override;

    // Texts given to reportError, oldest first.
    const std::vector<std::string>& errors() const { return errors_; }
    // Every frame the master wrote and every reply, in wire order.
    const std::vector<WireFrame>& frames() const { return frames_; }
    // Frames written by the master only.
    std::vector<WireFrame> sentFrames() const;
    void clearRecords();
    // Called for each frame as it is recorded.
    void setFrameHook(std::function<void(const WireFrame&)> hook) { hook_ = std::move(hook); }

    sim::InProcessEndpoint& endpoint() { return endpoint_; }

  private:
    void record(WireFrame frame);

    sim::InProcessEndpoint endpoint_;
    std::uint64_t nowUs_;
    std::vector<std::string> errors_;
    std::vector<WireFrame> frames_;
    std::function<void(const WireFrame&)> hook_;
};

}  // namespace kvx::test
