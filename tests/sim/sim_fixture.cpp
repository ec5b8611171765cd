/*
 * Builds and takes apart frames for tests that play the master against the simulated loop.
 * shortFrame and longFrame assemble a frame, and withPreamblesAndChecksum appends its XOR checksum
 * and puts five 0xFF preambles in front. exchange writes the frame through the in-process wire at
 * nowMs, moves that shared clock on by two seconds and collects what arrived. parseReply then
 * splits the bytes into delimiter, address, command, code, status and data. Because exchange
 * advances nowMs, every ask costs two seconds of virtual time, which timing tests count on.
 */
#include "tests/sim/sim_fixture.h"

#include <algorithm>
#include <cstring>

namespace kvx::sim::test {

namespace {

// XOR of the bytes in [from, to); an empty range gives 0.
std::uint8_t xorOf(const Bytes& bytes, std::size_t from, std::size_t to) {
    std::uint8_t x = 0;
    for (std::size_t i = from; i < to; ++i) {
        x ^= bytes[i];
    }
    return x;
}

// The checksum is taken before the preambles go in, so it covers delimiter through last data byte
// only; for {0x02, 0x03, 0x00, 0x00} it is 0x01, giving the 10-byte wire frame the transport tests
// send.
Bytes withPreamblesAndChecksum(Bytes frame) {
    frame.push_back(xorOf(frame, 0, frame.size()));
    Bytes wire(5 + frame.size(), 0xFF);
    std::copy(frame.begin(), frame.end(), wire.begin() + 5);
    return wire;
}

}  // namespace

// Leaves found false when nothing follows the preambles or the byte count claims more bytes,
// checksum included, than the wire holds.
ParsedReply parseReply(const Bytes& wire) {
    ParsedReply r;
    std::size_t i = 0;
    while (i < wire.size() && wire[i] != 0xFF) {
        ++i;  // noise ahead of the preambles
    }
    while (i < wire.size() && wire[i] == 0xFF) {
        ++i;
    }
    const std::size_t start = i;
    if (start >= wire.size()) {
        return r;
    }
    r.delimiter = wire[start];
    // Bit 0x80 of the delimiter marks a five-byte long address; otherwise the address is one byte.
    const std::size_t addressSize = (r.delimiter & 0x80) != 0 ? 5 : 1;
    // The count byte follows delimiter, address and command: start + 3 for a short frame, start +
    // 7 for a long one.
    const std::size_t countAt = start + 1 + addressSize + 1;
    // The count must cover at least the code and status bytes, and the checksum byte after the
    // counted bytes must also have arrived.
    if (countAt >= wire.size() || wire[countAt] < 2 || countAt + wire[countAt] + 1 >= wire.size()) {
        return r;
    }
    r.found = true;
    r.address.assign(wire.begin() + start + 1, wire.begin() + start + 1 + addressSize);
    r.command = wire[start + 1 + addressSize];
    const std::size_t count = wire[countAt];
    r.code = wire[countAt + 1];
    r.status = wire[countAt + 2];
    // Data leaves out code and status, so it holds count - 2 bytes: a count of 24 gives 22 data
    // bytes.
    r.data.assign(wire.begin() + countAt + 3, wire.begin() + countAt + 1 + count);
    const std::size_t checksumAt = countAt + 1 + count;
    r.checksumOk = xorOf(wire, start, checksumAt) == wire[checksumAt];
    return r;
}

// Most significant byte first, the order floatAt reads back.
Bytes floatBytes(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// Fewer than four bytes from offset records a test failure and yields 0, so a short reply fails
// the test instead of reading past the end.
float floatAt(const Bytes& data, std::size_t offset) {
    if (offset + 4 > data.size()) {
        ADD_FAILURE() << "no float at offset " << offset;
        return 0;
    }
    const std::uint32_t bits = std::uint32_t{data[offset]} << 24 |
                               std::uint32_t{data[offset + 1]} << 16 |
                               std::uint32_t{data[offset + 2]} << 8 | data[offset + 3];
    float value = 0;
    std::memcpy(&value, &bits, 4);
    return value;
}

Device& SimFixture::addGateway(std::uint8_t pollAddress, std::uint8_t hartRevision,
                               std::uint8_t deviceRevision) {
    DeviceSetup setup;
    setup.pollAddress = pollAddress;
    setup.hartRevision = hartRevision;
    setup.deviceRevision = deviceRevision;
    Device* device = loop.addDevice(setup);
    EXPECT_NE(device, nullptr);
    return *device;
}

Bytes SimFixture::shortFrame(std::uint8_t pollAddress, std::uint8_t command) {
    return withPreamblesAndChecksum({0x02, pollAddress, command, 0x00});
}

Bytes SimFixture::longFrame(const Device& device, std::uint8_t command, const Bytes& data) {
    const auto address = longAddressOf(device.state());
    Bytes frame{0x82};
    frame.insert(frame.end(), address.begin(), address.end());
    frame.push_back(command);
    frame.push_back(static_cast<std::uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    return withPreamblesAndChecksum(frame);
}

// Everything the wire hands over up to two seconds later counts as the reply, so a slower device
// is seen as silent.
Bytes SimFixture::exchange(const Bytes& frame) {
    wire.masterWrite(frame.data(), frame.size(), nowMs);
    nowMs += 2000;
    // Read into a 4096-byte buffer, then shrunk to the count readArrived returns.
    Bytes received(4096);
    received.resize(wire.readArrived(received.data(), received.size(), nowMs));
    return received;
}

ParsedReply SimFixture::ask(const Device& device, std::uint8_t command, const Bytes& data) {
    return parseReply(exchange(longFrame(device, command, data)));
}

}  // namespace kvx::sim::test
