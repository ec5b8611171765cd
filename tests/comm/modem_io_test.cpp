/*
 * Tests the modem write and read helpers against a fake port and a fake clock. Both append each
 * action to one shared journal, so a test can check the order of keying, waiting, writing and
 * releasing as well as the bytes sent.
 */
#include "comm/modem_io.h"

#include <gtest/gtest.h>

#include <numeric>

#include "fake_modem.h"

namespace kvx {
namespace {

using test::FakeClock;
using test::FakeSerialPort;
using test::Journal;

class ModemIoTest : public ::testing::Test {
  protected:
    Journal journal;
    FakeSerialPort port{journal};
    FakeClock clock{journal};
};

TEST_F(ModemIoTest, KeysTheModemAroundOneFrame) {
    const std::uint8_t frame[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82};

    EXPECT_EQ(ComWrite(port, clock, frame, sizeof frame), 10u);

    // The modem is keyed and settles for 2 ms before the write. It then stays keyed for the
    // frame's time on the line, LineTimeMs(10) = 112 ms, before it is switched back to receive.
    const Journal expected = {
        "RTS on",       "DTR off",  // modem to transmit
        "wait 2",       "clear errors", "write 10",
        "wait 112",                                // the frame's time on the line
        "clear errors", "RTS off",      "DTR on",  // back to receive
    };
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(port.sent, std::vector<std::uint8_t>(frame, frame + 10));
}

TEST(LineTimeMs, IsNineAndAFifthMillisecondsPerBytePlusTwenty) {
    struct Case {
        std::size_t bytes;
        std::uint32_t ms;
    };
    // The expected values are 9.2 ms per byte plus 20, rounded down. For example, 23 bytes give
    // 211.6 + 20 = 231.6, so 231; 255 bytes give 2346 + 20 = 2366.
    const Case cases[] = {
        {0, 20}, {1, 29}, {5, 66}, {10, 112}, {23, 231}, {255, 2366}, {256, 2375},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineTimeMs(c.bytes), c.ms) << c.bytes << " bytes";
    }
}

TEST_F(ModemIoTest, ReturnsWhatTheDriverTookAndStillReturnsToReceive) {
    port.acceptLimit = 4;
    const std::uint8_t frame[12] = {};

    EXPECT_EQ(ComWrite(port, clock, frame, sizeof frame), 4u);

    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[journal.size() - 2], "RTS off");
    EXPECT_EQ(journal.back(), "DTR on");
    // The wait is timed for the 12 bytes asked for, not for the 4 the driver took, and the modem
    // is still released afterwards.
    EXPECT_EQ(clock.tickMs(), 2u + LineTimeMs(12));
}

TEST_F(ModemIoTest, ClosedPortWritesNothingAndDoesNotKeyOrWait) {
    port.close();
    const std::uint8_t frame[10] = {};

    EXPECT_EQ(ComWrite(port, clock, frame, sizeof frame), 0u);
    // Nothing at all reaches the journal: no keying, no wait and no error clearing.
    EXPECT_TRUE(journal.empty());
}

TEST_F(ModemIoTest, ReadTakesAtMost255AndLeavesTheRestQueued) {
    port.incoming.resize(300);
    std::iota(port.incoming.begin(), port.incoming.end(), std::uint8_t{0});
    std::uint8_t chunk[LinkIo::kChunkSize] = {};

    ASSERT_EQ(ComReadAvailable(port, chunk), 255u);
    EXPECT_EQ(chunk[0], 0);
    EXPECT_EQ(chunk[254], 254);
    ASSERT_EQ(ComReadAvailable(port, chunk), 45u);
    EXPECT_EQ(chunk[0], static_cast<std::uint8_t>(255));
    // The queued bytes count up from 0 and wrap at 256, so byte 299 is 299 & 0xFF = 43.
    EXPECT_EQ(chunk[44], static_cast<std::uint8_t>(299 & 0xFF));
    EXPECT_EQ(ComReadAvailable(port, chunk), 0u);
}

}  // namespace
}  // namespace kvx
