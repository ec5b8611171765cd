#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "engine/link_io.h"

namespace kvx::fuzz {

// The engine's LinkIo driven by a fuzz input, on a virtual clock. The input
// says what the device answers to each frame the master writes and how the
// answer trickles in:
//
//   plan size n (low four bits), n plan bytes, then one segment per write:
//   a length (bytes of 255 add up until one below 255) and that many bytes.
//
// Each write releases the next segment onto the line; bytes nobody reads stay
// there for later reads. Each read takes the next plan step: a step v below
// 255 hands over up to v bytes (0: nothing this time), 255 keeps the line
// silent for kSilentReads reads. Without a plan every read takes all it may.
// An input that ends early just shortens the last segment.
class FuzzLink : public LinkIo {
  public:
    static constexpr std::uint8_t kSilence = 0xFF;
    static constexpr int kSilentReads = 64;
    static constexpr std::size_t kMaxPlan = 15;

    explicit FuzzLink(std::span<const std::uint8_t> input);

    // As a new FuzzLink on the input; the line keeps the memory it has.
    void Restart(std::span<const std::uint8_t> input);

    // The input that answers each written frame with the next reply, each
    // read taking all that has arrived.
    static std::vector<std::uint8_t> Script(std::span<const std::vector<std::uint8_t>> replies);

    std::size_t write(const std::uint8_t* bytes, std::size_t count) override;
    std::size_t readAvailable(std::uint8_t (&chunk)[kChunkSize]) override;
    void delayMs(std::uint32_t milliseconds) override { run_.nowMs += milliseconds; }
    std::uint64_t tickMs() override { return run_.nowMs; }
    void reportError(const std::string& text) override;

    std::size_t writes() const { return run_.writes; }
    std::size_t errors() const { return run_.errors; }

  private:
    // All but the line, as a run on an input starts.
    struct Run {
        std::span<const std::uint8_t> input;
        std::array<std::uint8_t, kMaxPlan> plan{};
        std::size_t planSize = 0;
        std::size_t planStep = 0;
        int silentReads = 0;
        std::uint64_t nowMs = 1000;
        std::size_t writes = 0;
        std::size_t errors = 0;
    };

    std::size_t NextSegmentLength();

    Run run_;
    // Outside the run, so that its memory serves the next one.
    std::deque<std::uint8_t> line_;
};

}  // namespace kvx::fuzz
