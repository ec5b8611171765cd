// The shared test link: the clock it keeps and what it records.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"
#include "tests/support/sim_link.h"

namespace kvx::sim::test {
namespace {

// Integer division makes the line time 10 * 11000 / 1200 = 91 ms for ten 11-bit characters at 1200
// baud, so the tick reads 93.
TEST(SimLink, WriteCostsKeyingPlusLineTimeAndRepliesArriveOnTheVirtualClock) {
    Loop loop;
    loop.addDevice(DeviceSetup{});
    kvx::test::SimLink link(loop);
    const Bytes request{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x02};
    link.write(request.data(), request.size());
    EXPECT_EQ(link.tickMs(), 2u + 10 * 11000 / 1200);  // 2 ms + 10 characters: 93.7 ms

    std::uint8_t chunk[LinkIo::kChunkSize];
    // Nothing can be read while the device is still turning round, even though the write has
    // finished.
    EXPECT_EQ(link.readAvailable(chunk), 0u);  // still within the turnaround
    link.delayMs(1000);
    // A command 0 reply with a 24-byte count: 1 delimiter, 1 address, command, count, 24 counted
    // bytes and checksum make 29, plus 5 preambles.
    EXPECT_EQ(link.readAvailable(chunk), 34u);  // 5 preambles + 29-byte reply
    EXPECT_EQ(parseReply(Bytes(chunk, chunk + 34)).data.size(), 22u);

    ASSERT_EQ(link.frames().size(), 2u);
    EXPECT_TRUE(link.frames()[0].fromMaster);
    EXPECT_EQ(link.frames()[0].bytes, request);
    EXPECT_FALSE(link.frames()[1].fromMaster);
    EXPECT_EQ(link.sentFrames().size(), 1u);
}

TEST(SimLink, HandsOverAtMost255BytesAtATime) {
    Loop loop;
    Device* device = loop.addDevice(DeviceSetup{});
    // Puts 300 noise bytes ahead of the next reply, making 334 bytes to hand over.
    device->faults().inject(Fault::NoiseBefore, 1, 300);
    kvx::test::SimLink link(loop);
    const Bytes request{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x02};
    link.write(request.data(), request.size());
    link.delayMs(10'000);
    std::uint8_t chunk[LinkIo::kChunkSize];
    EXPECT_EQ(link.readAvailable(chunk), 255u);
    // The second read takes the other 79 bytes.
    EXPECT_EQ(link.readAvailable(chunk), 300u + 34 - 255);
}

TEST(SimLink, RecordsErrorsAndCallsTheFrameHook) {
    Loop loop;
    kvx::test::SimLink link(loop);
    int hooked = 0;
    // The hook is called once in all, across one error report and one single-byte write.
    link.setFrameHook([&](const kvx::test::WireFrame&) { ++hooked; });
    link.reportError("从机没有响应！");
    const std::uint8_t byte = 0xFF;
    link.write(&byte, 1);
    EXPECT_EQ(link.errors(), std::vector<std::string>{"从机没有响应！"});
    EXPECT_EQ(hooked, 1);
    // clearRecords empties both the error list and the frame record.
    link.clearRecords();
    EXPECT_TRUE(link.errors().empty());
    EXPECT_TRUE(link.frames().empty());
}

}  // namespace
}  // namespace kvx::sim::test
