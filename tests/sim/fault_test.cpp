/*
 * Tests the fault plan of a simulated gateway and the timing of the shared wire. Each test injects
 * faults through device->faults() and checks what comes back. inject(kind, n, arg) spoils the next
 * n replies, and clear ends them all. readPv sends command 1 in a long frame and returns the raw
 * reply, which serves as the reference. The later tests drive the wire directly: masterWrite sends
 * at a given millisecond, and readArrived collects what has arrived by a given millisecond. These
 * tests cover line rate, late replies, cancellation, collisions and the traffic hook.
 */
#include <gtest/gtest.h>

#include "sim/fault_plan.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

class Faults : public SimFixture {
  protected:
    // SetUp runs before each test body, so device always points at the one gateway on the loop.
    void SetUp() override { device = &addGateway(); }

    // The reply to command 1 (PV unit and value), as it arrives on the wire.
    Bytes readPv() { return exchange(longFrame(*device, 1)); }

    Device* device = nullptr;
};

TEST_F(Faults, SilenceLastsForTheNextNReplies) {
    // Two replies are silenced: the first two reads come back empty, the third is whole again, and
    // the counter shows the fault is used up.
    device->faults().inject(Fault::Silence, 2);
    EXPECT_TRUE(readPv().empty());
    EXPECT_TRUE(readPv().empty());
    EXPECT_TRUE(parseReply(readPv()).checksumOk);
    EXPECT_EQ(device->faults().remaining(Fault::Silence), 0u);
}

TEST_F(Faults, BadChecksumSpoilsOnlyTheChecksum) {
    // good is read first to set the length the spoiled reply must keep, so the fault changes a
    // byte but adds or drops none.
    const Bytes good = readPv();
    device->faults().inject(Fault::BadChecksum);
    const Bytes bad = readPv();
    ASSERT_EQ(bad.size(), good.size());
    const ParsedReply r = parseReply(bad);
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(r.checksumOk);
}

TEST_F(Faults, TruncatedNoiseAndTrailingBytesShapeTheTransmission) {
    const std::size_t full = readPv().size();  // 5 preambles + 14-byte frame with 5 data bytes
    // 5 preambles + delimiter + 5-byte long address + command + byte count + 2 status bytes + 5
    // data bytes + checksum = 21.
    EXPECT_EQ(full, 5u + 1 + 5 + 1 + 1 + 2 + 5 + 1);

    // The third argument is the size of the cut: the next reply is four bytes short, 21 → 17.
    device->faults().inject(Fault::Truncated, 1, 4);
    EXPECT_EQ(readPv().size(), full - 4);

    // Three extra bytes arrive, 24 in all, and the first is not a preamble 0xFF; the frame behind
    // them still parses with a good checksum.
    device->faults().inject(Fault::NoiseBefore, 1, 3);
    const Bytes noisy = readPv();
    ASSERT_EQ(noisy.size(), full + 3);
    EXPECT_NE(noisy[0], 0xFF);
    EXPECT_TRUE(parseReply(noisy).checksumOk);

    // With its default arguments the fault adds two bytes, 23 in all, and leaves the frame itself
    // intact.
    device->faults().inject(Fault::TrailingBytes);
    const Bytes trailing = readPv();
    EXPECT_EQ(trailing.size(), full + 2);
    EXPECT_TRUE(parseReply(trailing).checksumOk);
}

TEST_F(Faults, BusyAndResponseCodesReplaceTheReplyAndSkipTheCommand) {
    device->faults().inject(Fault::Busy);
    const ParsedReply busy = ask(*device, 191, {0, 5});
    EXPECT_EQ(busy.code, 32);
    EXPECT_TRUE(busy.data.empty());
    // Busy answered code 32 instead of obeying; index 0 still reads baud code 3, so the write of
    // code 5 was never carried out.
    EXPECT_EQ(ask(*device, 190, {0}).data, (Bytes{0, 3}));  // the write was not carried out

    device->faults().inject(Fault::ResponseCode, 1, 0x88);
    EXPECT_EQ(ask(*device, 1).code, 0x88);
}

TEST_F(Faults, BurstDelimiterMarksTheReplyAsABurstFrame) {
    // The next long-frame reply gets delimiter 0x81; the fault is then spent, and the short-frame
    // reply after it has the ordinary 0x06.
    device->faults().inject(Fault::BurstDelimiter);
    EXPECT_EQ(parseReply(readPv()).delimiter, 0x81);
    EXPECT_EQ(parseReply(exchange(shortFrame(0))).delimiter, 0x06);
}

TEST_F(Faults, ClearEndsEveryFault) {
    // Both faults are ten replies deep; after clear, the very next reply is a normal one with code
    // 0.
    device->faults().inject(Fault::Silence, 10);
    device->faults().inject(Fault::Busy, 10);
    device->faults().clear();
    EXPECT_EQ(parseReply(readPv()).code, 0);
}

// Timing on the wire: the reply starts after the turnaround and each
// character takes 11 bits at 1200 baud.
TEST_F(Faults, ReplyBytesArriveAtTheLineRate) {
    // The write at 100 ms plus the 20 ms turnaround starts the reply at 120 ms. One character
    // takes 11 / 1200 s ≈ 9.167 ms.
    loop.setTurnaroundMs(20);
    const Bytes frame = longFrame(*device, 1);
    wire.masterWrite(frame.data(), frame.size(), 100);
    std::uint8_t buffer[64];
    // readArrived hands over only bytes complete by the given time, each once: at 129 ms none is.
    EXPECT_EQ(wire.readArrived(buffer, sizeof buffer, 129), 0u);  // first byte at 129.17 ms
    EXPECT_EQ(wire.readArrived(buffer, sizeof buffer, 130), 1u);
    // By 211 ms, floor(91 / 9.167) = 9 bytes have come; one was taken at 130 ms, so 8 are new.
    EXPECT_EQ(wire.readArrived(buffer, sizeof buffer, 211), 8u);  // 9 × 9.167 ms have passed
    // 21 bytes in all: the last one at 120 + 21 × 9.167 = 312.5 ms.
    EXPECT_EQ(wire.readArrived(buffer, sizeof buffer, 312), 11u);
    // The last byte, due at 312.5 ms, is reported at 313; once it is read, nothing is pending.
    EXPECT_EQ(loop.nextArrivalMs(), std::optional<std::uint64_t>(313));
    EXPECT_EQ(wire.readArrived(buffer, sizeof buffer, 313), 1u);
    EXPECT_EQ(loop.nextArrivalMs(), std::nullopt);
}

TEST_F(Faults, LateReplyStartsLaterAndReadingLeavesTheRestForLater) {
    // The late reply starts 500 ms later, at 520 ms with the 20 ms default turnaround, so its
    // first byte is not complete at 519 ms.
    device->faults().inject(Fault::LateReply, 1, 500);
    const Bytes frame = longFrame(*device, 1);
    wire.masterWrite(frame.data(), frame.size(), 0);
    std::uint8_t buffer[4];
    EXPECT_EQ(wire.readArrived(buffer, sizeof buffer, 519), 0u);
    // Only as many bytes as the buffer holds are taken; the rest wait for the next call, even at
    // the same time.
    EXPECT_EQ(wire.readArrived(buffer, sizeof buffer, 1000), 4u);  // capacity respected
    EXPECT_EQ(wire.readArrived(buffer, sizeof buffer, 1000), 4u);
}

TEST_F(Faults, NextRequestCancelsAReplyThatHasNotBegun) {
    // The first reply would not begin until about 1020 ms, so the second request at 500 ms drops
    // it entirely.
    device->faults().inject(Fault::LateReply, 1, 1000);
    const Bytes first = longFrame(*device, 1);
    wire.masterWrite(first.data(), first.size(), 0);
    const Bytes second = longFrame(*device, 2);
    wire.masterWrite(second.data(), second.size(), 500);
    Bytes received(256);
    received.resize(wire.readArrived(received.data(), received.size(), 5000));
    const ParsedReply r = parseReply(received);
    EXPECT_EQ(r.command, 2);
    // 5 preambles, 11 frame bytes around the data, and the 8 data bytes of command 2.
    EXPECT_EQ(received.size(), 5u + 11 + 8);  // the second reply alone
}

// Master and slave share one pair of wires: a request sent while a reply is
// still arriving is drowned out, and no device reads it; once the wire is
// quiet, the same request is heard.
TEST_F(Faults, RequestSentOverAReplyCollidesAndIsNotAnswered) {
    std::vector<FrameRecord> seen;
    loop.setTrafficHook([&](const FrameRecord& r) { seen.push_back(r); });
    const Bytes read = longFrame(*device, 1);
    wire.masterWrite(read.data(), read.size(), 0);  // its reply: 20 ms to 212.5 ms
    const Bytes move = longFrame(*device, 6, {5});
    // This request is sent at 100 ms, inside the first reply (20 to 212.5 ms), so it collides.
    wire.masterWrite(move.data(), move.size(), 100);
    Bytes received(256);
    received.resize(wire.readArrived(received.data(), received.size(), 5000));
    // Only the 21 bytes of the first reply come back, and poll address 0 shows command 6 was not
    // obeyed.
    EXPECT_EQ(received.size(), 21u);  // the first reply alone
    EXPECT_EQ(parseReply(received).command, 1);
    EXPECT_EQ(device->state().pollAddress, 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].collided);
    EXPECT_TRUE(seen[2].collided);

    // At 5000 ms the wire has long been quiet: the same request is heard and the poll address
    // becomes 5.
    wire.masterWrite(move.data(), move.size(), 5000);
    received.resize(256);
    received.resize(wire.readArrived(received.data(), received.size(), 10000));
    EXPECT_EQ(parseReply(received).command, 6);
    EXPECT_EQ(device->state().pollAddress, 5);
}

TEST_F(Faults, TrafficHookSeesRequestAndReply) {
    std::vector<FrameRecord> seen;
    loop.setTrafficHook([&](const FrameRecord& r) { seen.push_back(r); });
    Bytes corrupt = longFrame(*device, 1);
    // Flipping a bit of the checksum byte records the request with checksumOk false and draws no
    // reply, so there are three records in all.
    corrupt.back() ^= 1;
    exchange(corrupt);
    exchange(longFrame(*device, 1));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].checksumOk);
    // Device −1 marks what the master sent. The gateway's reply is stamped one default turnaround
    // after the request.
    EXPECT_EQ(seen[1].device, -1);
    EXPECT_EQ(seen[1].bytes, longFrame(*device, 1));
    EXPECT_EQ(seen[2].device, 0);
    EXPECT_EQ(seen[2].atMs, seen[1].atMs + Loop::kDefaultTurnaroundMs);
}

}  // namespace
}  // namespace kvx::sim::test
