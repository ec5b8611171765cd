// The address scan against a simulated multidrop loop, run on the test's
// thread, and what its dialog session hands on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/scan_session.h"
#include "comm/scan_state.h"
#include "comm/scan_thread.h"
#include "sim/fault_plan.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"

namespace kvx::test {
namespace {

// Drops the Done entries, so indexes into the result count only the text messages.
std::vector<std::string> Texts(const std::vector<ScanMessage>& messages) {
    std::vector<std::string> texts;
    for (const ScanMessage& message : messages) {
        if (message.kind == ScanMessage::Kind::Text) {
            texts.push_back(message.text);
        }
    }
    return texts;
}

// One simulated world, its scan state and a session over both. Scan runs ScanThread on the test's
// own thread, so every effect can be checked as soon as it returns.
class ScanThreadTest : public ::testing::Test {
  protected:
    void Scan(std::int32_t first, std::int32_t last) {
        scan.scanStart.store(first);
        scan.scanEnd.store(last);
        EXPECT_EQ(ScanThread(world.context, scan, session), 0);
    }

    // Packs the text into the device's fixed-size tag array with sim::packAscii, the form the
    // simulated device holds its tag in.
    void SetTag(sim::Device& device, const char* tag) {
        auto& packed = device.state().config.tag;
        sim::packAscii(tag, packed.data(), packed.size());
    }

    GatewayWorld world;
    ScanState scan;
    ScanSession session{scan, world.shared};
};

// The gateways are added out of address order and with different revisions (15 has 2, 3 has 1);
// the revision taken is that of address 3. The write mask and the poll address are preset so the
// test can see the scan clear them: with two devices found there is no single connected one, so
// the poll address becomes -1.
TEST_F(ScanThreadTest, AMultidropLoopIsListedInAddressOrderWithTheFirstRevision) {
    SetTag(world.AddGateway(15, 2), "FT-15");
    SetTag(world.AddGateway(3, 1), "PT-3");
    world.shared.writeRequestMask.store(0x201);
    world.shared.SetCurrentPollAddress(7);

    Scan(0, 15);

    EXPECT_EQ(scan.CountFoundDevices(), 2);
    EXPECT_TRUE(scan.IsFound(3));
    EXPECT_TRUE(scan.IsFound(15));
    EXPECT_EQ(scan.TagAt(15), "FT-15");
    EXPECT_EQ(world.shared.deviceRevision.load(), 1);
    // The command set of revision 1: the parameter reads are command 129.
    const HartCommandDef* read = world.engine.dictionary().FindDefinition(129, "ReadParamEnum1");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->number, 129);
    EXPECT_EQ(world.shared.writeRequestMask.load(), 0u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
    EXPECT_EQ(scan.scanFinished.load(), 1u);

    const std::vector<std::string> log = world.LogLines();
    // There are 16 search lines for addresses 0..15, two found lines and the completion, 19 in
    // all. The found line for 3 directly follows its search line at index 3.
    ASSERT_EQ(log.size(), 19u);
    EXPECT_EQ(log[0], "正在查找设备，地址：0");
    EXPECT_EQ(log[3], "正在查找设备，地址：3");
    EXPECT_EQ(log[4], "找到仪表 3:PT-3");
    EXPECT_EQ(log[17], "找到仪表 15:FT-15");
    EXPECT_EQ(log[18], "查找完成");

    const std::vector<ScanMessage> messages = session.TakeMessages();
    // The found lines are not posted as messages: 16 search texts plus Done make 17, so text 15 is
    // address 15.
    ASSERT_EQ(messages.size(), 17u);
    EXPECT_EQ(Texts(messages).at(15), "正在查找设备，地址：15");
    EXPECT_EQ(messages.back().kind, ScanMessage::Kind::Done);

    std::int32_t lastListed = -1;
    // NewListLines returns only the addresses above lastListed and advances it, so the second call
    // finds nothing new.
    EXPECT_EQ(session.NewListLines(lastListed),
              (std::vector<std::string>{"地址：03    位号：PT-3", "地址：15    位号：FT-15"}));
    EXPECT_EQ(lastListed, 15);
    EXPECT_TRUE(session.NewListLines(lastListed).empty());
}

// When exactly one address is searched and answers, it becomes the current poll address. Its
// revision 2 selects the command set in which the parameter reads are command 190, and the
// device's own tag is "KVX2208".
TEST_F(ScanThreadTest, ASingleAddressBecomesTheConnectedDevice) {
    world.AddGateway(15, 2);

    Scan(15, 15);

    EXPECT_EQ(world.shared.currentPollAddress(), 15);
    EXPECT_EQ(world.shared.deviceRevision.load(), 2);
    const HartCommandDef* read = world.engine.dictionary().FindDefinition(190, "ReadParamEnum1");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->number, 190);
    EXPECT_EQ(world.LogLines(), (std::vector<std::string>{"正在查找设备，地址：15",
                                                          "找到仪表 15:KVX2208", "查找完成"}));
}

TEST_F(ScanThreadTest, NobodyAnsweringEndsWithItsTextAndTheCompletion) {
    Scan(4, 5);

    EXPECT_EQ(scan.CountFoundDevices(), 0);
    EXPECT_EQ(world.LogLines().back(), "没有找到仪表");
    EXPECT_EQ(session.TakeMessages().back().kind, ScanMessage::Kind::Done);
}

// With the start above the end no address is searched, no frame is sent, and only the not-found
// line is logged.
TEST_F(ScanThreadTest, AStartAboveTheEndSearchesNothing) {
    world.AddGateway(3);

    Scan(5, 4);

    EXPECT_EQ(world.LogLines(), std::vector<std::string>{"没有找到仪表"});
    EXPECT_TRUE(world.link.sentFrames().empty());
}

TEST_F(ScanThreadTest, AStopEndsTheScanBeforeItsNextAddressWithoutCompletion) {
    world.AddGateway(3);
    world.AddGateway(6);
    world.AddGateway(10);
    world.link.setFrameHook([&](const WireFrame& frame) {
        // Address 7 is being identified: address 6 has answered.
        if (frame.fromMaster && CommandOf(frame) == 0 && frame.bytes.at(6) == 7) {
            scan.scanStopRequested.store(1);
        }
    });

    // Searches run for addresses 0..8 and 9 texts are posted, so the stop takes effect after
    // address 8's search line. Only 3 and 6 are found. The stop flag is reset and scanFinished is
    // still set, but no Done message is posted.
    Scan(0, 15);

    EXPECT_EQ(scan.CountFoundDevices(), 2);
    EXPECT_FALSE(scan.IsFound(10));
    EXPECT_EQ(scan.scanStopRequested.load(), 0u);
    EXPECT_EQ(scan.scanFinished.load(), 1u);
    const std::vector<ScanMessage> messages = session.TakeMessages();
    EXPECT_EQ(Texts(messages).size(), 9u);
    EXPECT_EQ(messages.back().kind, ScanMessage::Kind::Text);
    EXPECT_EQ(world.LogLines().back(), "正在查找设备，地址：8");
}

// Silencing the device once the tag read is sent makes that read fail, yet the device is still
// found and listed with nothing after the tag label.
TEST_F(ScanThreadTest, ADeviceWhoseTagCannotBeReadIsListedWithAnEmptyTag) {
    sim::Device& device = world.AddGateway(3);
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) == 13) {
            device.faults().inject(sim::Fault::Silence);
        }
    });

    Scan(3, 3);

    EXPECT_EQ(world.LogLines().at(1), "找到仪表 3:");
    std::int32_t lastListed = -1;
    EXPECT_EQ(session.NewListLines(lastListed), std::vector<std::string>{"地址：03    位号："});
}

// The hook polls the list while the tag read is on the line; nothing may appear until the tag is
// known.
TEST_F(ScanThreadTest, ADeviceIsListedOnlyTogetherWithItsTag) {
    SetTag(world.AddGateway(3), "PT-3");
    std::int32_t lastListed = -1;
    std::vector<std::string> listedWhileReadingTheTag;
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) == 13) {
            listedWhileReadingTheTag = session.NewListLines(lastListed);
        }
    });

    Scan(0, 4);

    EXPECT_TRUE(listedWhileReadingTheTag.empty());
    EXPECT_EQ(session.NewListLines(lastListed), std::vector<std::string>{"地址：03    位号：PT-3"});
}

// The second scan finds nobody, so the found entry and tag for address 3 left from the first scan
// must have been cleared.
TEST_F(ScanThreadTest, ANewScanForgetsTheDevicesOfTheLastOne) {
    world.AddGateway(3);
    Scan(0, 4);
    world.loop.device(0).faults().inject(sim::Fault::Silence, 100);

    Scan(0, 4);

    EXPECT_EQ(scan.CountFoundDevices(), 0);
    EXPECT_EQ(scan.TagAt(3), "");
}

TEST(ScanSessionTest, TheWakeUpHearsEveryPostAndMessagesThatWaitedForIt) {
    ScanState state;
    SharedState shared;
    ScanSession session(state, shared);
    int wakeUps = 0;
    session.PostText("before");

    // Setting a wake-up while "before" is waiting calls it once, and PostDone calls it again.
    // After it is cleared, "after" calls nothing, which makes 2 calls. TakeMessages returns all
    // three messages in order and empties the queue.
    session.SetWakeUp([&] { ++wakeUps; });
    session.PostDone();
    session.SetWakeUp(nullptr);
    session.PostText("after");

    EXPECT_EQ(wakeUps, 2);
    EXPECT_EQ(session.TakeMessages(),
              (std::vector<ScanMessage>{{ScanMessage::Kind::Text, "before"},
                                        {ScanMessage::Kind::Done, ""},
                                        {ScanMessage::Kind::Text, "after"}}));
    EXPECT_TRUE(session.TakeMessages().empty());
}

// MarkFound ignores addresses 16 and -1: neither is counted, and no tag is kept for 16.
TEST(ScanStateTest, AddressesOutsideTheLoopAreNeverFound) {
    ScanState state;
    state.MarkFound(16, "X");
    state.MarkFound(-1, "Y");

    EXPECT_EQ(state.CountFoundDevices(), 0);
    EXPECT_FALSE(state.IsFound(16));
    EXPECT_EQ(state.TagAt(16), "");
}

}  // namespace
}  // namespace kvx::test
