// The communication worker against the simulated gateway on the virtual
// clock, its steps driven on the test's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "comm/comm_worker.h"
#include "model/param_keys.h"
#include "model/pending_values.h"
#include "model/write_protect.h"
#include "sim/fault_plan.h"
#include "sim/gateway_params.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"

namespace kvx::test {
namespace {

// Control ids on the pages.
constexpr int kMessageEdit = 1040;      // basic settings
constexpr int kPvUnitList = 1048;       // configuration
constexpr int kPvUpperEdit = 1049;      // configuration
constexpr int kPvLowerEdit = 1050;      // configuration
constexpr int kDampingEdit = 1051;      // configuration
constexpr int kPvMappingList = 1020;    // configuration
// The two gateway-settings ids show whichever device variable was read last. After start-up that
// is variable 0 (group 10, sensor upper 100.000000); after RequestRead(12) it is group 12's value,
// 200.000000.
constexpr int kSensorUpperEdit = 1044;  // gateway settings, the selected device variable
constexpr int kScalingEdit = 1052;      // gateway settings, the selected device variable

// The first index a device variable's group read asks for: 100 + 3n.
constexpr std::uint8_t kFirstIndexOfVariable0 = 100;

// Each test gets a fresh simulated world and a worker that runs its steps on the test's thread, so
// the records seen by one test never carry over to another.
class CommWorkerTest : public ::testing::Test {
  protected:
    // The gateway is added at address 3 and identified first. Records are then cleared so that the
    // events, log lines and frames a test checks hold only what the worker did after that point.
    // With revision 2, the default, the actuator query is sent during start-up.
    sim::Device& Connect(std::uint8_t deviceRevision = 2, std::uint32_t validVariables = 6) {
        sim::Device& device = world.AddGateway(3, deviceRevision, validVariables);
        world.Identify(3);
        world.ClearRecords();
        return device;
    }

    // Connected and read once, records cleared.
    sim::Device& Ready(std::uint32_t validVariables = 6) {
        // Revision 2 is always used here, so a ready gateway has answered the actuator query. The
        // EXPECT in a helper does not abort the test, so a failed start-up still returns the
        // device.
        sim::Device& device = Connect(2, validVariables);
        EXPECT_TRUE(worker.StartUp());
        world.ClearRecords();
        return device;
    }

    // The device variables whose group read went out, in wire order.
    std::vector<int> VariableGroupReads() const {
        // Decodes sent frames rather than events, so the order checked is the wire order. Variable
        // n's group is numbered 10 + n.
        std::vector<int> groups;
        for (const WireFrame& frame : world.link.sentFrames()) {
            const std::vector<std::uint8_t> data = DataOf(frame);
            // Only command-190 frames with six data bytes count as a device-variable group read.
            // Any other 190 frame is dropped by the size test.
            if (CommandOf(frame) == 190 && data.size() == 6) {
                // Worked example: a first index of 109 gives (109 - 100) / 3 = 3, which is group
                // 13.
                groups.push_back(10 + (data[0] - kFirstIndexOfVariable0) / 3);
            }
        }
        return groups;
    }

    // Matches a frame whose data is exactly the single byte 230, in either direction and whatever
    // its command.
    bool SentActuatorQuery() const {
        const std::vector<WireFrame> sent = world.link.sentFrames();
        return std::any_of(sent.begin(), sent.end(), [](const WireFrame& frame) {
            return DataOf(frame) == std::vector<std::uint8_t>{230};
        });
    }

    GatewayWorld world;
    // The worker is declared after world, so world's context and link are already constructed when
    // they are bound here.
    CommWorker worker{world.context, world.link, ShortSleep};
};

// validVariables is the count the gateway reports. variableEvents are the events expected between
// GroupRead(9) and the final Progress(100). variableReads is the order in which the variable
// groups go out.
struct StartUpCase {
    std::uint32_t validVariables;
    std::vector<WorkerEventRecord> variableEvents;
    std::vector<int> variableReads;
};

class CommWorkerStartUp : public CommWorkerTest,
                          public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(CommWorkerStartUp, ReadsTheGroupsInOrderWithTheirProgress) {
    const StartUpCase& c = GetParam();
    Connect(2, c.validVariables);

    EXPECT_TRUE(worker.StartUp());

    // This prefix is the same for every count: the fixed-loop-current report and group 9's read
    // come before any device variable.
    std::vector<WorkerEventRecord> expected = {
        Progress(5),  LoopCurrentFixed(true), Progress(15), Progress(25),
        Progress(45), Progress(55),           Progress(65), GroupRead(9)};
    // The variable events go after GroupRead(9) and before the closing Progress(100) and
    // ConnectionReady.
    expected.insert(expected.end(), c.variableEvents.begin(), c.variableEvents.end());
    expected.push_back(Progress(100));
    expected.push_back(ConnectionReady());
    EXPECT_EQ(world.Events(), expected);
    EXPECT_EQ(world.LogLines(), (std::vector<std::string>{"正在读取关键参数...", "正初始化控件...",
                                                          "正在读取参数...", "参数读取完成"}));
    EXPECT_EQ(VariableGroupReads(), c.variableReads);
    EXPECT_TRUE(world.link.errors().empty());

    // The blocks hold what was read, the device variables not read stay zero.
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kTag, 8), "KVX2208");
    EXPECT_EQ(world.blocks.hart.readFloat(hart_offset::kPvUpper), 100.0f);
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kValidDvNum, 1), c.validVariables);
    // Each of the six surface slots must be nonzero exactly when its variable was read. The blocks
    // were zeroed at start-up, so an unread variable stays 0.0.
    for (std::uint32_t n = 0; n < 6; ++n) {
        EXPECT_EQ(world.blocks.gateway.readFloat(gateway_offset::Sur(n)) != 0.0f,
                  n < c.validVariables)
            << "device variable " << n;
    }
    // Revision 2 sends the actuator query; the simulated gateway's default answer stored here is
    // 1.
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kActuatorSupport, 1), 1u);
    EXPECT_EQ(world.blocks.hart.readUnsigned(hart_offset::kBlockComplete, 1), 1u);
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kBlockComplete, 1), 1u);
    // The gateway page shows the first device variable, the last group read.
    EXPECT_EQ(world.ControlText(PageId::GatewaySettings, kSensorUpperEdit), "100.000000");
}

// Variable groups are read from the highest down to group 10, each preceded by a progress step of
// 5 that ends at 100. For example, 3 variables give 90, 95, 100 for groups 12, 11, 10, and 1
// variable gives only Progress(100) and group 10.
INSTANTIATE_TEST_SUITE_P(
    ValidDeviceVariables, CommWorkerStartUp,
    ::testing::Values(StartUpCase{1, {Progress(100), GroupRead(10)}, {10}},
                      StartUpCase{3,
                                  {Progress(90), GroupRead(12), Progress(95), GroupRead(11),
                                   Progress(100), GroupRead(10)},
                                  {12, 11, 10}},
                      StartUpCase{6,
                                  {Progress(75), GroupRead(15), Progress(80), GroupRead(14),
                                   Progress(85), GroupRead(13), Progress(90), GroupRead(12),
                                   Progress(95), GroupRead(11), Progress(100), GroupRead(10)},
                                  {15, 14, 13, 12, 11, 10}}));

TEST_F(CommWorkerTest, StartUpZeroesTheBlocksOfAnEarlierConnection) {
    Connect();
    // These stale values stand for what an earlier connection left in the blocks.
    world.blocks.gateway.writeFloat(gateway_offset::Sur(3), 5.0f);
    world.blocks.process.writeFloat(process_offset::kLoopCurrent, 9.5f);
    // With one valid variable, variable 3 is never read back, and start-up does no poll. Any
    // nonzero value afterwards could only be the stale write, so a zero proves start-up cleared
    // the blocks.
    world.loop.device(0).state().config.settings.setRaw(sim::param::kValidVariables, 1);

    worker.StartUp();

    EXPECT_EQ(world.blocks.gateway.readFloat(gateway_offset::Sur(3)), 0.0f);
    EXPECT_EQ(world.blocks.process.readFloat(process_offset::kLoopCurrent), 0.0f);
}

// Below revision 2 the query never goes out, and the support field keeps the zero start-up gave
// it.
TEST_F(CommWorkerTest, ActuatorSupportIsNotAskedBelowRevisionTwo) {
    Connect(1);

    worker.StartUp();

    EXPECT_FALSE(SentActuatorQuery());
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kActuatorSupport, 1), 0u);
}

TEST_F(CommWorkerTest, ActuatorSupportIsTheGatewaysAnswerFromRevisionTwo) {
    sim::Device& device = Connect(2);
    // The gateway's answer of 7 is stored unchanged, not reduced to a yes or no.
    device.state().config.settings.setRaw(sim::param::kActuatorSupport, 7);

    worker.StartUp();

    EXPECT_TRUE(SentActuatorQuery());
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kActuatorSupport, 1), 7u);
}

// The actuator query goes by the same rule as every exchange: a bad reply
// is asked again, and one never answered leaves the field unread and the
// read incomplete (nothing saved from it would be the device's); a refusal
// means the gateway has no actuator control (230).
struct ActuatorQueryCase {
    // The name is used as the gtest suffix by the name generator at the end of the instantiation.
    const char* name;
    sim::Fault fault;
    // Passed to the injected fault. Only the Refused case sets it, as response code 2.
    std::uint32_t amount;
    // How many leading queries get a spoiled reply.
    std::uint32_t spoiledReplies;
    // The total number of queries expected on the wire, including retries.
    int queries;
    std::uint64_t support;
    bool complete;
};

class ActuatorQueryTest : public CommWorkerTest,
                          public ::testing::WithParamInterface<ActuatorQueryCase> {};

TEST_P(ActuatorQueryTest, TheQueryFollowsTheOutcomeRule) {
    const ActuatorQueryCase& c = GetParam();
    sim::Device& device = Connect(2);
    int queries = 0;
    // The hook runs as each frame is sent, before the device answers, so an injected fault spoils
    // that query's reply. With the post-increment, query k (counting from 0) is spoiled while k <
    // spoiledReplies.
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && DataOf(frame) == std::vector<std::uint8_t>{230} &&
            static_cast<std::uint32_t>(queries++) < c.spoiledReplies) {
            device.faults().inject(c.fault, 1, c.amount);
        }
    });

    worker.StartUp();

    // BadChecksumOnce: one spoiled reply gives 2 queries. BusyTwice: two spoiled replies give 3.
    // NeverAnswered: all 4 attempts are spoiled and no fifth is sent.
    EXPECT_EQ(queries, c.queries);
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kActuatorSupport, 1), c.support);
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kBlockComplete, 1),
              c.complete ? 1u : 0u);
    // The last log line follows completeness: the finished text for a complete read, the
    // partial-error text otherwise.
    EXPECT_EQ(world.LogLines().back(), c.complete ? "参数读取完成" : "部分参数读取错误");
}

// Refused gets a single query and stores 230 with the read still complete, because a refusal is an
// answer.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ActuatorQueryTest,
    ::testing::Values(ActuatorQueryCase{"BadChecksumOnce", sim::Fault::BadChecksum, 0, 1, 2, 1,
                                        true},
                      ActuatorQueryCase{"BusyTwice", sim::Fault::Busy, 0, 2, 3, 1, true},
                      ActuatorQueryCase{"NeverAnswered", sim::Fault::Silence, 0, 4, 4, 0, false},
                      ActuatorQueryCase{"Refused", sim::Fault::ResponseCode, 2, 1, 1, 230, true}),
    [](const ::testing::TestParamInfo<ActuatorQueryCase>& info) { return info.param.name; });

// The typed text becomes the pending value that the write takes.
TEST_F(CommWorkerTest, AWrittenGroupIsSentReportedAndCleared) {
    sim::Device& device = Ready();
    world.window.TypeText(PageId::BasicSettings, kMessageEdit, "NEW MESSAGE");
    world.shared.RequestWrite(0);

    EXPECT_TRUE(worker.RunCycle());

    // A single group shows Progress(10) before its write. The closing Progress(100) appears twice,
    // and ValuesRefreshed comes from the cycle's poll.
    EXPECT_EQ(world.Events(),
              (std::vector<WorkerEventRecord>{Progress(10), GroupWritten(0), Progress(100),
                                              Progress(100), ValuesRefreshed()}));
    EXPECT_EQ(world.LogLines(), (std::vector<std::string>{"正在写入参数...", "参数写入完成"}));
    EXPECT_EQ(world.shared.writeRequestMask.load(), 0u);
    const auto& message = device.state().config.message;
    EXPECT_EQ(sim::unpackAscii(message.data(), message.size()), "NEW MESSAGE");
    // The block is updated as well as the device, so a later save holds the written message.
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kMessage, 32), "NEW MESSAGE");
}

TEST_F(CommWorkerTest, TwoWrittenGroupsShowProgressOnlyAtTheEnd) {
    Ready();
    world.window.TypeText(PageId::BasicSettings, kMessageEdit, "TWO GROUPS");
    world.window.TypeText(PageId::Configuration, kDampingEdit, "2.0");
    // Requested in the order 1 then 0, yet written in the order 0 then 1, so the order follows the
    // group number, not the request order.
    world.shared.RequestWrite(1);
    world.shared.RequestWrite(0);

    EXPECT_TRUE(worker.RunCycle());

    // With more than one group, each write is preceded by Progress(0), and 100 appears only at the
    // end.
    EXPECT_EQ(world.Events(), (std::vector<WorkerEventRecord>{
                                  Progress(0), GroupWritten(0), Progress(0), GroupWritten(1),
                                  Progress(100), Progress(100), ValuesRefreshed()}));
    EXPECT_EQ(world.loop.device(0).state().config.damping, 2.0f);
}

TEST_F(CommWorkerTest, ARefusedWriteIsReportedAndNotRetried) {
    sim::Device& device = Ready();
    world.window.TypeText(PageId::BasicSettings, kMessageEdit, "REFUSED");
    world.shared.RequestWrite(0);
    // Every command-17 frame gets response code 7, so any retry would be refused as well and would
    // show up in the count below.
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) == 17) {
            device.faults().inject(sim::Fault::ResponseCode, 1, 7);
        }
    });

    EXPECT_TRUE(worker.RunCycle());

    // The refusal is logged with its response code, then the write-protect text, then the
    // partial-error closing text.
    EXPECT_EQ(world.LogLines(),
              (std::vector<std::string>{"正在写入参数...",
                                        "消息：设备拒绝（响应码 7：设备处于写保护状态）",
                                        kWriteProtectedText, "部分参数写入错误"}));
    const std::vector<std::uint8_t> sent = SentCommands(world.link);
    // Exactly one command 17 shows that a refused write is not asked again.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 17), 1);
    // The group's bit is cleared even though the write was refused.
    EXPECT_EQ(world.shared.writeRequestMask.load(), 0u);
    // GroupWritten is still reported, so the page reloads the control from the device.
    EXPECT_EQ(world.Events().at(1), GroupWritten(0));
    // The control shows the value the device kept.
    EXPECT_EQ(world.ControlText(PageId::BasicSettings, kMessageEdit),
              "KVX-2208 HART TO MODBUS GATEWAY");

    // The second cycle logs nothing, so the refused group was not queued again.
    world.ClearRecords();
    EXPECT_TRUE(worker.RunCycle());
    EXPECT_TRUE(world.LogLines().empty());
}

TEST_F(CommWorkerTest, AReadRequestShowsTheGroupOnItsPage) {
    Ready();
    world.shared.RequestRead(12);

    EXPECT_TRUE(worker.RunCycle());

    EXPECT_EQ(world.Events(),
              (std::vector<WorkerEventRecord>{Progress(10), GroupRead(12), Progress(100),
                                              Progress(100), ValuesRefreshed()}));
    EXPECT_EQ(world.LogLines(), (std::vector<std::string>{"正在读取参数...", "参数读取完成"}));
    // Reading group 12 switches the gateway page to variable 2's values.
    EXPECT_EQ(world.ControlText(PageId::GatewaySettings, kSensorUpperEdit), "200.000000");
    EXPECT_EQ(world.shared.readRequestMask.load(), 0u);
}

TEST_F(CommWorkerTest, TheSixthDeviceVariableIsWrittenLikeAnyOther) {
    sim::Device& device = Ready();
    // Group 15 is variable 5 (10 + 5). Reading it first makes the gateway page show variable 5, so
    // the scaling typed next belongs to that variable.
    world.shared.RequestRead(15);
    worker.RunCycle();
    world.window.TypeText(PageId::GatewaySettings, kScalingEdit, "2.5");
    world.shared.RequestWrite(15);
    world.ClearRecords();

    EXPECT_TRUE(worker.RunCycle());

    EXPECT_EQ(world.Events().at(1), GroupWritten(15));
    EXPECT_EQ(world.LogLines(), (std::vector<std::string>{"正在写入参数...", "参数写入完成"}));
    // Only variable 5's scaling changes; variable 0 keeps 1.0.
    EXPECT_EQ(device.state().config.settings.real(sim::param::scalingOf(5)), 2.5f);
    EXPECT_EQ(device.state().config.settings.real(sim::param::scalingOf(0)), 1.0f);
}

TEST_F(CommWorkerTest, APvUnitWriteReadsTheConvertedRangeBack) {
    sim::Device& device = Ready();
    // Choosing bar makes the worker write unit code 7 (checked below).
    world.window.TypeText(PageId::Configuration, kPvUnitList, "bar");
    world.shared.RequestWrite(1);

    EXPECT_TRUE(worker.RunCycle());

    // The follow-up read is queued by the unit write and run in the same cycle, after the closing
    // progress and before the poll's refresh.
    EXPECT_EQ(world.Events(), (std::vector<WorkerEventRecord>{Progress(10),
                                                              GroupWritten(1),
                                                              Progress(100),
                                                              Progress(100),
                                                              {10, EV_FOLLOW_UP_READ},
                                                              ValuesRefreshed()}));
    EXPECT_EQ(device.state().config.units[0], 7);
    // The device converted its range; the follow-up reads show it.
    EXPECT_EQ(world.ControlText(PageId::Configuration, kPvUpperEdit), "1.000000");
    EXPECT_EQ(world.ControlText(PageId::Configuration, kPvLowerEdit), "0.000000");
    EXPECT_FLOAT_EQ(world.blocks.hart.readFloat(hart_offset::kPvUpper), 1.0f);
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kPvUnit, 1), 7u);
    // The unit is stored in both the gateway block and the hart block.
    EXPECT_EQ(world.blocks.hart.readUnsigned(hart_offset::Unit(0), 1), 7u);
    // The follow-up action was consumed, so nothing is left for the next cycle.
    EXPECT_TRUE(world.shared.actionQueue.empty());
}

TEST_F(CommWorkerTest, AnotherPvMappingReadsTheUnitRangeAndDampingOfTheNewVariable) {
    sim::Device& device = Ready();
    // Before: the pressure variable, in kPa.
    ASSERT_EQ(world.ControlText(PageId::Configuration, kPvUnitList), "kPa");
    // The list entry for device variable 2 remaps the primary variable.
    world.window.TypeText(PageId::Configuration, kPvMappingList, "设备变量2");
    world.shared.RequestWrite(1);

    // Two cycles run before anything is checked.
    EXPECT_TRUE(worker.RunCycle());  // the write, and the reads it asks for
    EXPECT_TRUE(worker.RunCycle());

    ASSERT_EQ(device.state().config.dynamicVariables[0], 2);
    // The temperature variable's unit, with its class's units in the list.
    const std::optional<ControlState> unit =
        world.window.Control(PageId::Configuration, kPvUnitList);
    // The unit list is rebuilt for the new variable's class: ℉ is offered and kPa is gone.
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(unit->text, "℃");
    EXPECT_NE(std::find(unit->items.begin(), unit->items.end(), "℉"), unit->items.end());
    EXPECT_EQ(std::find(unit->items.begin(), unit->items.end(), "kPa"), unit->items.end());
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kPvUnit, 1), 32u);
    // Range and damping as the device holds them now.
    char upper[32];
    // Built with the same %f formatting the page uses ("1.000000"), so the control must show the
    // device's current range exactly as printed.
    std::snprintf(upper, sizeof upper, "%f", static_cast<double>(device.state().config.upperRange));
    EXPECT_EQ(world.ControlText(PageId::Configuration, kPvUpperEdit), upper);
    EXPECT_FLOAT_EQ(world.blocks.hart.readFloat(hart_offset::kPvUpper),
                    device.state().config.upperRange);
    // Commands 1 and 15 show that the new variable's values were fetched from the device.
    const auto sent = SentCommands(world.link);
    EXPECT_NE(std::find(sent.begin(), sent.end(), 1), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), 15), sent.end());
}

TEST_F(CommWorkerTest, AConvertedRangeWhoseReadIsRefusedIsNoLongerHeldAsRead) {
    sim::Device& device = Ready();
    // The rows are found by key, so the test does not depend on the row order.
    const std::size_t upper = *RowOfKey("pv.upper");
    const std::size_t lower = *RowOfKey("pv.lower");
    // The lower range must have been read once, so its reset to 0 below is a change the test can
    // see.
    ASSERT_NE(world.values[lower].lastReadTick, 0u);
    world.window.TypeText(PageId::Configuration, kPvUnitList, "bar");
    world.shared.RequestWrite(1);
    // Every range read after the unit write is refused.
    bool unitWritten = false;
    world.link.setFrameHook([&](const WireFrame& frame) {
        // This latches: once a command 44 has gone out, every later command 15 is refused with
        // code 5.
        unitWritten = unitWritten || (frame.fromMaster && CommandOf(frame) == 44);
        if (unitWritten && frame.fromMaster && CommandOf(frame) == 15) {
            device.faults().inject(sim::Fault::ResponseCode, 1, 5);
        }
    });

    EXPECT_TRUE(worker.RunCycle());

    ASSERT_EQ(device.state().config.units[0], 7);
    // The lower range arrives with the upper's reply: the old reply in the
    // store is no reading of the converted value.
    EXPECT_EQ(world.values[upper].lastReadTick, 0u);
    EXPECT_EQ(world.values[lower].lastReadTick, 0u);
    // With those rows unread, the blocks no longer count as complete.
    EXPECT_FALSE(world.blocks.complete());

    // The page's next read asks the device instead of taking the old reply.
    world.link.setFrameHook(nullptr);
    world.ClearRecords();
    world.shared.RequestRead(1);
    EXPECT_TRUE(worker.RunCycle());
    // Command 15 on the wire shows the row was asked for again rather than served from the stored
    // reply.
    const std::vector<std::uint8_t> sent = SentCommands(world.link);
    EXPECT_NE(std::find(sent.begin(), sent.end(), 15), sent.end());
    EXPECT_NE(world.values[upper].lastReadTick, 0u);
    // The stored value is now the device's converted range.
    EXPECT_EQ(world.values[upper].current.asFloat(), device.state().config.upperRange);
}

TEST_F(CommWorkerTest, ARangeBesideANewPvMappingGoesOutInTheNewVariablesUnit) {
    sim::Device& device = Ready();
    // The mapping and the range change in one write request.
    world.window.TypeText(PageId::Configuration, kPvMappingList, "设备变量2");
    world.window.TypeText(PageId::Configuration, kPvUpperEdit, "150");
    world.shared.RequestWrite(1);

    EXPECT_TRUE(worker.RunCycle());

    ASSERT_EQ(device.state().config.dynamicVariables[0], 2);
    // The new variable's unit is 32.
    EXPECT_EQ(device.state().config.units[2], 32);
    EXPECT_EQ(device.state().config.upperRange, 150.0f);
    // Every command-35 frame must carry 32 in its first data byte, so the range went out in the
    // new variable's unit and not the old one's.
    for (const WireFrame& frame : world.link.sentFrames()) {
        if (CommandOf(frame) == 35) {
            EXPECT_EQ(DataOf(frame).at(0), 32);
        }
    }
}

// At six decimals 1.01971626 prints as 1.019716, which parses back as a different float. The test
// passes only if the write takes the file's stored float, not the shown text.
TEST_F(CommWorkerTest, ANumberOfAFileOpenedWhileConnectedIsWrittenAsTheFileHoldsIt) {
    sim::Device& device = Ready();
    // Shown with six decimals as 1.019716, which reads back as another float.
    const float fileUpper = 1.01971626f;
    {
        // loadedFile and the flag are changed under blockMutex.
        std::lock_guard lock(world.context.blockMutex);
        // The file starts as a copy of the blocks just read, so only the range differs.
        world.context.loadedFile = world.blocks;
        world.context.loadedFile.hart.writeFloat(hart_offset::kPvUpper, fileUpper);
        world.context.fileLoadedWhileConnected = true;
    }
    // Shows group 1 from the stored file as pending values for the page.
    ShowStoredAsPending(world.context, 1);
    ASSERT_EQ(world.ControlText(PageId::Configuration, kPvUpperEdit), "1.019716");
    world.shared.RequestWrite(1);

    EXPECT_TRUE(worker.RunCycle());

    EXPECT_EQ(device.state().config.upperRange, fileUpper);
    EXPECT_EQ(world.LogLines().back(), "参数写入完成");
}

TEST_F(CommWorkerTest, ATagOfAFileThatFillsItsFieldWithoutItsEndIsNotWritten) {
    Ready();
    // The same number as kSensorUpperEdit, but on the basic settings page.
    constexpr int kTagEdit = 1044;
    {
        std::lock_guard lock(world.context.blockMutex);
        world.context.loadedFile = world.blocks;
        // Nine bytes from kTag, one more than the 8 that the tag read checks, so the field is
        // filled with no end byte.
        std::span<std::uint8_t> tag =
            world.context.loadedFile.hart.bytes().subspan(hart_offset::kTag, 9);
        std::fill(tag.begin(), tag.end(), 'A');
        world.context.fileLoadedWhileConnected = true;
    }
    ShowStoredAsPending(world.context, 0);
    // The page shows the file's text whole, longer than a tag may be.
    ASSERT_EQ(world.ControlText(PageId::BasicSettings, kTagEdit), "AAAAAAAAA");
    world.shared.RequestWrite(0);

    EXPECT_TRUE(worker.RunCycle());

    const std::vector<std::uint8_t> sent = SentCommands(world.link);
    // No command 18 goes out, and the write phase closes with the partial-error text.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 18), 0);
    EXPECT_EQ(world.LogLines().back(), "部分参数写入错误");
}

TEST_F(CommWorkerTest, AFollowUpForAFieldOfNoBindingIsSkipped) {
    Ready();
    // A local int that no control is bound to stands for a field of no binding.
    const int unrelated = 0;
    world.shared.actionQueue.push_back({&unrelated, EV_FOLLOW_UP_READ, 10});

    EXPECT_TRUE(worker.RunCycle());

    // The action is dropped without a read, so only the poll's refresh is recorded.
    EXPECT_EQ(world.Events(), (std::vector<WorkerEventRecord>{ValuesRefreshed()}));
    EXPECT_TRUE(world.shared.actionQueue.empty());
}

// A cycle with nothing requested only polls.
TEST_F(CommWorkerTest, ThePollReadsTheProcessValues) {
    Ready();

    EXPECT_TRUE(worker.RunCycle());

    const std::vector<std::uint8_t> commands = SentCommands(world.link);
    // Exactly commands 2 then 3, in that order.
    EXPECT_EQ(commands, (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(world.Events(), (std::vector<WorkerEventRecord>{ValuesRefreshed()}));
    EXPECT_NE(world.blocks.process.readFloat(process_offset::kLoopCurrent), 0.0f);
}

// The refresh tells the window which values this poll read: with command 3
// unanswered, the percent of range and the loop current only.
TEST_F(CommWorkerTest, APollCutShortTellsWhichValuesItRead) {
    sim::Device& device = Ready();
    // From command 3 on, the device stays silent for the rest of the cycle.
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) == 3) {
            device.faults().inject(sim::Fault::Silence, 1000);
        }
    });

    EXPECT_TRUE(worker.RunCycle());

    // Mask 0b11 marks the two values command 2 brought: the percent of range and the loop current.
    EXPECT_EQ(world.Events(), (std::vector<WorkerEventRecord>{ValuesRefreshed(0b11)}));
}

TEST_F(CommWorkerTest, ADeviceThatStopsAnsweringEndsTheCycleWithTheErrorTexts) {
    sim::Device& device = Ready();
    // Silent from the start, so neither the write nor the read is answered.
    device.faults().inject(sim::Fault::Silence, 1000);
    world.window.TypeText(PageId::BasicSettings, kMessageEdit, "LOST");
    world.shared.RequestWrite(0);
    world.shared.RequestRead(1);

    EXPECT_TRUE(worker.RunCycle());

    // The write phase reports that nothing was written and closes with the partial-error text. The
    // read phase that follows still runs and closes with its own text.
    EXPECT_EQ(world.LogLines(),
              (std::vector<std::string>{"正在写入参数...", "设备没有响应，未写入任何参数",
                                        "部分参数写入错误", "正在读取参数...", "参数读取完成"}));
    EXPECT_FALSE(world.link.errors().empty());
    // Both masks are cleared even though nothing got through.
    EXPECT_EQ(world.shared.writeRequestMask.load(), 0u);
    EXPECT_EQ(world.shared.readRequestMask.load(), 0u);
}

TEST_F(CommWorkerTest, AStartUpWithoutAnswersStillEndsReady) {
    sim::Device& device = Connect();
    device.faults().inject(sim::Fault::Silence, 1000);

    // StartUp returns true and ends with ConnectionReady even when every read failed.
    EXPECT_TRUE(worker.StartUp());

    const std::vector<WorkerEventRecord> events = world.Events();
    EXPECT_EQ(events.back(), ConnectionReady());
    EXPECT_EQ(world.LogLines().back(), "部分参数读取错误");
    EXPECT_FALSE(world.link.errors().empty());
    // Nothing the device did not say.
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kActuatorSupport, 1), 0u);
}

// What a new read does not bring is shown as missing, not as the earlier
// connection left it; a stopped read says it was stopped.
TEST_F(CommWorkerTest, AReadThatFailsOrStopsLeavesNothingOfAnEarlierConnection) {
    sim::Device& device = Ready();
    ASSERT_EQ(world.ControlText(PageId::BasicSettings, kMessageEdit),
              "KVX-2208 HART TO MODBUS GATEWAY");
    ASSERT_EQ(world.ControlText(PageId::Configuration, kPvUnitList), "kPa");

    // Disconnected and connected again; the device falls silent after its
    // identification.
    world.engine.ResetEngine(true);
    world.Identify(3);
    device.faults().inject(sim::Fault::Silence, 1000);
    EXPECT_TRUE(worker.StartUp());
    EXPECT_EQ(world.LogLines().back(), "部分参数读取错误");
    // The controls are emptied, not left showing the earlier connection's text.
    EXPECT_EQ(world.ControlText(PageId::BasicSettings, kMessageEdit), "");
    EXPECT_EQ(world.ControlText(PageId::Configuration, kPvUpperEdit), "");
    EXPECT_EQ(world.ControlText(PageId::Configuration, kPvUnitList), "");

    device.faults().clear();
    world.engine.ResetEngine(true);
    world.Identify(3);
    // Asks for a stop as soon as any frame goes out.
    world.link.setFrameHook([this](const WireFrame& frame) {
        if (frame.fromMaster) {
            world.shared.stopRequested = 1;
        }
    });
    // A stopped start-up returns false and logs the stopped text instead of the partial-error one.
    EXPECT_FALSE(worker.StartUp());
    EXPECT_EQ(world.LogLines().back(), "参数读取已停止");
}

// Runs the whole thread entry on the test's thread, so the stop path from start-up into the cycle
// loop can be checked.
TEST_F(CommWorkerTest, AStopDuringTheInitialReadEndsBeforeTheFirstCycle) {
    Connect();
    std::size_t framesAtStop = 0;
    world.link.setFrameHook([&](const WireFrame& frame) {
        // The group read of the gateway's Modbus settings (group 9).
        if (frame.fromMaster && DataOf(frame).size() == 15 && framesAtStop == 0) {
            // Only the first matching frame requests the stop and records the frame count.
            world.shared.stopRequested.store(1);
            framesAtStop = world.link.sentFrames().size();
        }
    });

    // CommThread returns 0 after a stop during the initial read.
    EXPECT_EQ(CommThread(world.context, world.link, ShortSleep), 0);

    // Nothing follows the stop: no actuator query, no cycle polls.
    const std::vector<WireFrame> sent = world.link.sentFrames();
    // Equality means the frame that set the stop was the last one sent.
    ASSERT_EQ(sent.size(), framesAtStop);
    const std::vector<WorkerEventRecord> events = world.Events();
    // The read still ends with Progress(100) and ConnectionReady, and no cycle ever refreshed
    // values.
    EXPECT_EQ(std::vector<WorkerEventRecord>(events.end() - 2, events.end()),
              (std::vector<WorkerEventRecord>{Progress(100), ConnectionReady()}));
    EXPECT_EQ(std::count(events.begin(), events.end(), ValuesRefreshed()), 0);
    // The poll address is reset to -1 and workerFinished is set when the thread returns.
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
}

}  // namespace
}  // namespace kvx::test
