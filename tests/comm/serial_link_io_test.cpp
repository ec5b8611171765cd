/*
 * Checks SerialLinkIo against fake port and clock objects that record their actions in a shared
 * Journal. A write's journal begins with RTS on and ends with DTR on, a modem-line failure is
 * logged once per run of failures while the frame is still sent, reads stop at 255 bytes, delays
 * and ticks go to the clock and error text reaches the sink unchanged; a last test checks the real
 * SteadyClock.
 */
#include "comm/serial_link_io.h"

#include <gtest/gtest.h>

#include "fake_modem.h"

namespace kvx {
namespace {

using test::FakeClock;
using test::FakeSerialPort;
using test::Journal;

// Port and clock share one journal, so their entries interleave in call order; `logged` collects
// what the link passes to its sink.
class SerialLinkIoTest : public ::testing::Test {
  protected:
    Journal journal;
    FakeSerialPort port{journal};
    FakeClock clock{journal};
    std::vector<std::string> logged;
    // Declared after port, clock and logged, which it refers to, so those are constructed first.
    SerialLinkIo link{port, clock, [this](const std::string& text) { logged.push_back(text); }};
};

TEST_F(SerialLinkIoTest, WriteIsAKeyedWrite) {
    const std::uint8_t frame[3] = {1, 2, 3};

    EXPECT_EQ(link.write(frame, 3), 3u);
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "RTS on");
    EXPECT_EQ(journal.back(), "DTR on");
    EXPECT_EQ(port.sent, (std::vector<std::uint8_t>{1, 2, 3}));
}

// A port whose modem lines fail is logged once per run of failures, with the
// system's reason; the frame is written all the same.
TEST_F(SerialLinkIoTest, AKeyingFailureIsLoggedOnceUntilTheKeyingWorksAgain) {
    const std::uint8_t frame[3] = {1, 2, 3};
    // Appended, not added: GCC 12 warns falsely on the sum of two strings here.
    std::string text(kModemKeyingFailedText);
    text += "Input/output error";

    // Two failing writes in a row give a single log line.
    port.lineFailure = "Input/output error";
    EXPECT_EQ(link.write(frame, 3), 3u);
    port.lineFailure = "Input/output error";
    EXPECT_EQ(link.write(frame, 3), 3u);
    EXPECT_EQ(logged, std::vector<std::string>{text});

    // A write without a failure ends the run, so the next failure is logged anew: two lines in
    // all. Four writes of 3 bytes each give the 12 bytes sent, failures included.
    EXPECT_EQ(link.write(frame, 3), 3u);
    port.lineFailure = "Input/output error";
    EXPECT_EQ(link.write(frame, 3), 3u);
    EXPECT_EQ(logged, (std::vector<std::string>{text, text}));
    EXPECT_EQ(port.sent.size(), 12u);
}

TEST_F(SerialLinkIoTest, ReadHandsBackWhatArrivedAtMost255) {
    // 400 bytes waiting: 255, then the remaining 145, then 0 once drained.
    port.incoming.assign(400, 0x5A);
    std::uint8_t chunk[LinkIo::kChunkSize] = {};

    EXPECT_EQ(link.readAvailable(chunk), 255u);
    EXPECT_EQ(link.readAvailable(chunk), 145u);
    EXPECT_EQ(link.readAvailable(chunk), 0u);
}

TEST_F(SerialLinkIoTest, WaitsAndTicksComeFromTheClock) {
    // The fake clock advances by each delay, so 30 + 12 gives a tick of 42.
    link.delayMs(30);
    link.delayMs(12);
    EXPECT_EQ(link.tickMs(), 42u);
}

TEST_F(SerialLinkIoTest, EngineErrorsReachTheSinkUnchanged) {
    link.reportError("日志行 1");
    EXPECT_EQ(logged, std::vector<std::string>{"日志行 1"});
}

// Passes as long as reportError with a null sink returns.
TEST(SerialLinkIo, ErrorWithoutASinkIsDropped) {
    Journal journal;
    FakeSerialPort port{journal};
    FakeClock clock{journal};
    SerialLinkIo link{port, clock, nullptr};
    link.reportError("丢弃");
    SUCCEED();
}

// Uses the real clock, so only lower bounds and ordering are checked.
TEST(SteadyClock, TicksMonotonicallyAndSleepsAtLeastTheDelay) {
    SteadyClock clock;
    const std::uint64_t start = clock.tickMs();
    clock.delayMs(3);
    const std::uint64_t after = clock.tickMs();
    EXPECT_GE(after - start, 3u);
    EXPECT_GE(clock.tickMs(), after);
}

}  // namespace
}  // namespace kvx
