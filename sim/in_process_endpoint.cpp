/*
 * Passes the master's writes and reads straight to the Loop it was built with; it holds no bytes
 * or time of its own.
 */
#include "sim/in_process_endpoint.h"

#include "sim/loop.h"

namespace kvx::sim {

void InProcessEndpoint::masterWrite(const std::uint8_t* bytes, std::size_t count,
                                    std::uint64_t nowMs) {
    loop_.hearMaster(bytes, count, nowMs);
}

std::size_t InProcessEndpoint::readArrived(std::uint8_t* out, std::size_t capacity,
                                           std::uint64_t nowMs) {
    return loop_.takeArrived(out, capacity, nowMs);
}

}  // namespace kvx::sim
