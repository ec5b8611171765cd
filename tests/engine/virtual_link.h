#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/link_io.h"

namespace kvx::test {

// LinkIo on a virtual clock: delayMs moves time on, nothing sleeps. Bytes
// reach readAvailable when they would have arrived at 1200 baud, 11 bits a
// character: a reply from the responder starts after the request has left the
// line and the slave's turnaround; scripted bytes arrive when scheduled.
class VirtualLink : public LinkIo {
  public:
    using Responder = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;

    struct SentFrame {
        std::vector<std::uint8_t> bytes;
        std::uint64_t atUs = 0;
    };

    // Microseconds one character takes on the line.
    static std::uint64_t CharacterUs(std::size_t characters) {
        return characters * 11'000'000 / 1200;
    }

    void setResponder(Responder responder) { responder_ = std::move(responder); }
    void setTurnaroundMs(std::uint32_t milliseconds) { turnaroundUs_ = milliseconds * 1000ULL; }

    // Puts bytes on the line back to back, the first one complete at atUs
    // plus one character time.
    void scheduleBytes(std::uint64_t startUs, std::span<const std::uint8_t> bytes);
    // One byte complete at exactly atUs.
    void scheduleByteAt(std::uint64_t atUs, std::uint8_t byte);

    std::size_t write(const std::uint8_t* bytes, std::size_t count) override;
    std::size_t readAvailable(std::uint8_t (&chunk)[kChunkSize]) override;
    void delayMs(std::uint32_t milliseconds) override { nowUs_ += milliseconds * 1000ULL; }
    std::uint64_t tickMs() override { return nowUs_ / 1000; }
    void reportError(const std::string& text) override { errors_.push_back(text); }

    std::uint64_t nowUs() const { return nowUs_; }
    std::uint64_t nowMs() const { return nowUs_ / 1000; }
    // When the last byte put on the line so far arrives.
    std::uint64_t lastArrivalUs() const { return lastArrivalUs_; }
    const std::vector<SentFrame>& sent() const { return sent_; }
    const std::vector<std::string>& errors() const { return errors_; }
    // Times of the readAvailable calls.
    const std::vector<std::uint64_t>& readTimesUs() const { return readTimesUs_; }
    void clearRecords();

  private:
    struct Arrival {
        std::uint64_t atUs;
        std::uint8_t byte;
    };

    Responder responder_;
    std::uint64_t nowUs_ = 1'000'000;  // tick values well away from zero
    std::uint64_t turnaroundUs_ = 20'000;
    std::uint64_t lastArrivalUs_ = 0;
    std::deque<Arrival> line_;
    std::vector<SentFrame> sent_;
    std::vector<std::string> errors_;
    std::vector<std::uint64_t> readTimesUs_;
};

}  // namespace kvx::test
