#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/in_process_endpoint.h"
#include "sim/loop.h"

namespace kvx::sim::test {

using Bytes = std::vector<std::uint8_t>;

// A reply taken apart: delimiter, address, command, status bytes and data.
struct ParsedReply {
    bool found = false;
    bool checksumOk = false;
    std::uint8_t delimiter = 0;
    Bytes address;
    std::uint8_t command = 0;
    std::uint8_t code = 0;
    std::uint8_t status = 0;
    Bytes data;
};

ParsedReply parseReply(const Bytes& wire);
Bytes floatBytes(float value);  // big-endian, as on the wire
float floatAt(const Bytes& data, std::size_t offset);

// A loop on the virtual clock, with a master that builds its own frames.
class SimFixture : public ::testing::Test {
  protected:
    Device& addGateway(std::uint8_t pollAddress = 0, std::uint8_t hartRevision = 7,
                       std::uint8_t deviceRevision = 2);

    static Bytes shortFrame(std::uint8_t pollAddress, std::uint8_t command = 0);
    static Bytes longFrame(const Device& device, std::uint8_t command, const Bytes& data = {});

    // Writes the frame at the current time and returns everything the wire
    // carries back within the next two seconds; the clock moves on.
    Bytes exchange(const Bytes& frame);
    // A long-frame request to the device, its reply taken apart.
    ParsedReply ask(const Device& device, std::uint8_t command, const Bytes& data = {});

    Loop loop;
    InProcessEndpoint wire{loop};
    std::uint64_t nowMs = 1000;
};

}  // namespace kvx::sim::test
