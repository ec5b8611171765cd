#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx::sim {

class Loop;

// The master's side of the wire, driven by the caller's clock (ms).
class InProcessEndpoint {
  public:
    explicit InProcessEndpoint(Loop& loop) : loop_(loop) {}

    // The master finished sending these bytes at virtual time nowMs.
    void masterWrite(const std::uint8_t* bytes, std::size_t count, std::uint64_t nowMs);
    // Moves to `out` the slave bytes that have arrived by nowMs (at most
    // capacity); never waits.
    std::size_t readArrived(std::uint8_t* out, std::size_t capacity, std::uint64_t nowMs);

    Loop& loop() { return loop_; }

  private:
    Loop& loop_;
};

}  // namespace kvx::sim
