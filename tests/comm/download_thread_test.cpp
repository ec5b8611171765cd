// The batch download of a blocks image into a simulated gateway, run on the
// test's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "comm/comm_worker.h"
#include "comm/download_thread.h"
#include "model/param_controls.h"
#include "model/write_protect.h"
#include "sim/fault_plan.h"
#include "sim/gateway_params.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"

namespace kvx::test {
namespace {

constexpr std::uint8_t kSource = 3;
constexpr std::uint8_t kTarget = 5;
// The target keeps its poll address; the file's is the source's.
constexpr DownloadOptions kKeepAddress{false};

// A download cut short ends its log with why, then how much of the file the
// device was confirmed to hold, then which parameters it was not.
::testing::AssertionResult EndsCutShort(const std::vector<std::string>& log,
                                        const std::string& why) {
    if (log.size() < 3 || log[log.size() - 3] != why ||
        !log[log.size() - 2].starts_with("参数写入未全部成功：") ||
        !log.back().starts_with("未确认写入的参数（")) {
        return ::testing::AssertionFailure() << ::testing::PrintToString(log);
    }
    return ::testing::AssertionSuccess();
}

// The HART write commands the download sends.
bool IsWriteCommand(std::uint8_t command) {
    constexpr std::uint8_t kWrites[] = {6, 17, 18, 19, 22, 34, 35, 44, 51, 53, 100, 130, 191};
    return std::find(std::begin(kWrites), std::end(kWrites), command) != std::end(kWrites);
}

std::uint8_t LastWrite(const SimLink& link) {
    std::uint8_t last = 0;
    for (const std::uint8_t command : SentCommands(link)) {
        if (IsWriteCommand(command)) {
            last = command;
        }
    }
    return last;
}

class DownloadThreadTest : public ::testing::Test {
  protected:
    // The blocks of a complete read of a configured gateway, as a
    // configuration file holds them, and a factory-fresh target on the loop.
    void SetUp() override {
        sim::Device& source = world.AddGateway(kSource, 2, 2);
        sim::Configuration& c = source.state().config;
        sim::packAscii("COPIED", c.tag.data(), c.tag.size());
        c.damping = 3.5f;
        c.upperRange = 80.0f;
        c.settings.setRaw(sim::param::kModbusAddress, 17);
        c.settings.setReal(sim::param::scalingOf(1), 4.0f);
        target = &world.AddGateway(kTarget);
        world.Identify(kSource);
        CommWorker(world.context, world.link, ShortSleep).StartUp();
        world.shared.SetCurrentPollAddress(kTarget);
        world.shared.MarkWorkerStarting();
        world.ClearRecords();
    }

    GatewayWorld world;
    sim::Device* target = nullptr;
};

TEST_F(DownloadThreadTest, WritesTheGroupsFromTheLastDeviceVariableDown) {
    const WritePlanResult result = DownloadThread(world.context, kKeepAddress);
    EXPECT_TRUE(result.AllConfirmed()) << WriteSummary(result);

    const std::vector<WorkerEventRecord> events = world.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), Progress(5));
    EXPECT_EQ(events[events.size() - 2], Progress(100));
    EXPECT_EQ(events.back(), ConnectionEnded());
    const std::vector<std::string> log = world.LogLines();
    EXPECT_EQ(log.front(), "正在连接设备...");
    EXPECT_EQ(log.back(), "参数下载全部成功！") << ::testing::PrintToString(log);
    // Every command once: the frames that share one (tag, descriptor and
    // date; the range values; the variable mapping) go out together.
    const std::vector<std::uint8_t> sent = SentCommands(world.link);
    for (const std::uint8_t command : {17, 18, 19, 34, 35, 44, 51}) {
        EXPECT_EQ(std::count(sent.begin(), sent.end(), command), 1) << int{command};
    }

    const sim::Configuration& c = target->state().config;
    EXPECT_EQ(sim::unpackAscii(c.tag.data(), c.tag.size()), "COPIED");
    EXPECT_EQ(c.damping, 3.5f);
    EXPECT_EQ(c.upperRange, 80.0f);
    EXPECT_EQ(c.settings.raw(sim::param::kModbusAddress), 17u);
    EXPECT_EQ(c.settings.raw(sim::param::kValidVariables), 2u);
    EXPECT_EQ(c.settings.real(sim::param::scalingOf(1)), 4.0f);
    EXPECT_EQ(world.shared.downloadMode.load(), 0u);
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
}

TEST_F(DownloadThreadTest, TheSecondDeviceVariableGoesFirstAndTheIdentityLast) {
    DownloadThread(world.context, kKeepAddress);

    // Indexed writes carry the gateway parameter first: the scaling of device
    // variable 1 goes out before that of device variable 0 and the Modbus address.
    std::vector<std::uint8_t> indices;
    for (const WireFrame& frame : world.link.sentFrames()) {
        const std::vector<std::uint8_t> data = DataOf(frame);
        if (CommandOf(frame) == 191 && !data.empty()) {
            indices.push_back(data[0]);
        }
    }
    auto at = [&](std::uint8_t index) {
        return std::find(indices.begin(), indices.end(), index) - indices.begin();
    };
    EXPECT_LT(at(sim::param::scalingOf(1)), at(sim::param::scalingOf(0)));
    EXPECT_LT(at(sim::param::scalingOf(0)), at(sim::param::kModbusAddress));
    EXPECT_LT(at(sim::param::kModbusAddress), static_cast<std::ptrdiff_t>(indices.size()));
    // The alarm selection, the last writable row of group 0, is the last
    // write: the read-back follows it.
    EXPECT_EQ(LastWrite(world.link), 100);
}

// The target takes the first writes, then answers nothing more: after three
// parameters of four unanswered attempts each the download gives it up
// instead of waiting through every parameter.
TEST_F(DownloadThreadTest, ATargetThatFallsSilentIsGivenUpAfterThreeUnansweredParameters) {
    constexpr std::size_t kAnswered = 5;
    std::size_t writes = 0;
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) != 0 && ++writes > kAnswered) {
            target->faults().inject(sim::Fault::Silence);
        }
    });

    DownloadThread(world.context, kKeepAddress);

    EXPECT_EQ(writes, kAnswered + 3 * kExchangeAttempts);
    const std::vector<std::string> log = world.LogLines();
    EXPECT_TRUE(EndsCutShort(log, "设备没有响应，参数下载已停止"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "参数下载完成，部分参数出错！"), 0);
    const std::vector<WorkerEventRecord> events = world.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), Progress(100)), 0);
    EXPECT_EQ(events.back(), ConnectionEnded());
    EXPECT_EQ(world.shared.downloadMode.load(), 0u);
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
}

// Silence at the read-back's identification leaves the written values
// unverified: it is no other device's doing, and the log must not say so.
TEST_F(DownloadThreadTest, ATargetSilentAtTheReadBackLeavesItsWritesUnverified) {
    bool written = false;
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (!frame.fromMaster) {
            return;
        }
        if (CommandOf(frame) != 0) {
            written = true;
        } else if (written) {
            target->faults().inject(sim::Fault::Silence);
        }
    });

    const WritePlanResult result = DownloadThread(world.context, kKeepAddress);

    EXPECT_EQ(result.end, PlanEnd::DeviceSilent);
    EXPECT_EQ(result.Count(WriteVerdict::Confirmed), 0u);
    EXPECT_GT(result.Count(WriteVerdict::Unverified), 0u);
    const std::vector<std::string> log = world.LogLines();
    EXPECT_EQ(
        std::count(log.begin(), log.end(), "该轮询地址上应答的已不是所连接的设备，写入已停止"), 0)
        << ::testing::PrintToString(log);
}

// A file's date is checked as a typed one: 31 June is not sent, the log
// says why, and the device keeps its date.
TEST_F(DownloadThreadTest, ADateTheCalendarLacksIsNotDownloaded) {
    world.blocks.hart.writeUnsigned(hart_offset::kDay, 1, 31);
    world.blocks.hart.writeUnsigned(hart_offset::kMonth, 1, 6);
    const std::array<std::uint8_t, 3> dateBefore = target->state().config.date;

    DownloadThread(world.context, kKeepAddress);

    EXPECT_EQ(target->state().config.date, dateBefore);
    const std::vector<std::string> log = world.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "日：输入的值“31”使日期不存在，未写入"), log.end())
        << ::testing::PrintToString(log);
    EXPECT_EQ(log.back(), "参数下载完成，部分参数出错！");
}

// The device variables share one set of controls: a download that fails in
// the last device variable and gives up leaves them showing what they
// showed, not that variable's values beside device variable 0's.
TEST_F(DownloadThreadTest, ADownloadGivenUpLeavesTheDeviceVariableControlsAsShown) {
    // The configuration to download differs from what was last read, as an
    // opened file does, and the page shows it.
    world.blocks.gateway.writeFloat(gateway_offset::Sur(0), 123.0f);
    world.blocks.gateway.writeFloat(gateway_offset::Scaling(0), 7.0f);
    ASSERT_TRUE(ShowGroupFromBlocks(world.context, kGroupDeviceVariable0));
    const int controls[] = {1040, 1041, 1044, 1045, 1046, 1047, 1051, 1052};
    std::vector<std::optional<std::string>> before;
    for (const int control : controls) {
        before.push_back(world.ControlText(PageId::GatewaySettings, control));
    }
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) != 0) {
            target->faults().inject(sim::Fault::Silence);
        }
    });

    DownloadThread(world.context, kKeepAddress);
    world.link.setFrameHook(nullptr);

    for (std::size_t i = 0; i < std::size(controls); ++i) {
        EXPECT_EQ(world.ControlText(PageId::GatewaySettings, controls[i]), before[i])
            << "control " << controls[i];
    }
    EXPECT_TRUE(EndsCutShort(world.LogLines(), "设备没有响应，参数下载已停止"));
}

// Only a device that answers nothing at all is given up: a parameter it
// answers between unanswered ones, or refusals, keep the download going to
// its last parameter.
struct AnswerCase {
    const char* name;
    // Spoils the reply to the write request with this number (from 1).
    std::function<void(sim::Device&, std::size_t)> fault;
    // A silent gateway that carried the writes out is found so by the
    // read-back; refused writes stay refused.
    const char* end;
};

class DownloadAnswerTest : public DownloadThreadTest,
                           public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DownloadAnswerTest, AnAnswerKeepsTheDownloadGoing) {
    std::size_t writes = 0;
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) != 0) {
            GetParam().fault(*target, ++writes);
        }
    });

    DownloadThread(world.context, kKeepAddress);

    // The alarm selection, the last writable row of group 0.
    EXPECT_EQ(LastWrite(world.link), 100);
    const std::vector<std::string> log = world.LogLines();
    EXPECT_EQ(log.back(), GetParam().end) << ::testing::PrintToString(log);
    EXPECT_EQ(world.Events().back(), ConnectionEnded());
}

INSTANTIATE_TEST_SUITE_P(Faults, DownloadAnswerTest,
                         ::testing::Values(
                             // Parameters 3 and 4 unanswered, 5 answered, 6 and 7 unanswered.
                             AnswerCase{"TwoSilentParametersAtATime",
                                        [](sim::Device& device, std::size_t write) {
                                            if ((write >= 3 && write <= 10) ||
                                                (write >= 12 && write <= 19)) {
                                                device.faults().inject(sim::Fault::Silence);
                                            }
                                        },
                                        "参数下载全部成功！"},
                             // Every write refused at the first attempt.
                             AnswerCase{"EveryWriteRefused",
                                        [](sim::Device& device, std::size_t) {
                                            device.faults().inject(sim::Fault::ResponseCode, 1, 3);
                                        },
                                        "参数下载完成，部分参数出错！"}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) {
                             return info.param.name;
                         });

// A stop asked for while a request is out ends the download once that
// transaction is over, answered or not, even between the attempts of one
// parameter: nothing more goes to the device.
class DownloadStopTest : public DownloadThreadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DownloadStopTest, AStopEndsTheDownloadAfterTheTransactionInFlight) {
    const bool silent = GetParam();
    constexpr std::size_t kStopAt = 6;
    std::size_t writes = 0;
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (!frame.fromMaster || CommandOf(frame) == 0) {
            return;
        }
        if (silent) {
            target->faults().inject(sim::Fault::Silence);
        }
        if (++writes == kStopAt) {
            world.shared.stopRequested.store(1);
        }
    });

    DownloadThread(world.context, kKeepAddress);

    EXPECT_EQ(writes, kStopAt);
    const std::vector<std::string> log = world.LogLines();
    EXPECT_TRUE(EndsCutShort(log, "参数下载已停止"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "部分参数下载错误..."), 0);
    const std::vector<WorkerEventRecord> events = world.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), Progress(100)), 0);
    EXPECT_EQ(events.back(), ConnectionEnded());
    EXPECT_EQ(world.shared.downloadMode.load(), 0u);
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AnsweredOrNot, DownloadStopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Silent" : "Answering";
                         });

TEST_F(DownloadThreadTest, ATargetThatDoesNotAnswerIsNotWritten) {
    target->faults().inject(sim::Fault::Silence, 100);

    DownloadThread(world.context, kKeepAddress);

    const std::vector<std::string> log = world.LogLines();
    EXPECT_EQ(log.front(), "正在连接设备...");
    EXPECT_EQ(log.back(), "重新连接设备错误");
    // Identification only, with its retries.
    EXPECT_EQ(SentCommands(world.link), std::vector<std::uint8_t>(kExchangeAttempts, 0));
    EXPECT_EQ(world.Events(), (std::vector<WorkerEventRecord>{Progress(5), ConnectionEnded()}));
    EXPECT_EQ(world.shared.downloadMode.load(), 0u);
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
}

TEST_F(DownloadThreadTest, AValidCountBeyondSixInTheImageCountsAsSix) {
    world.blocks.gateway.writeUnsigned(gateway_offset::kValidDvNum, 1, 200);

    const std::vector<std::size_t> rows = BatchDownloadRows(world.blocks);
    std::vector<std::int32_t> groups;
    for (const std::size_t row : rows) {
        if (groups.empty() || groups.back() != ParamTable[row].group) {
            groups.push_back(ParamTable[row].group);
        }
    }
    EXPECT_EQ(groups, (std::vector<std::int32_t>{15, 14, 13, 12, 11, 10, 9, 1, 0}));
}

// A write-protected gateway refuses the first write with code 7: the
// download stops there and says why, instead of sending every write.
TEST_F(DownloadThreadTest, AWriteProtectedTargetStopsTheDownloadAtTheFirstRefusal) {
    target->state().writeProtect = true;

    const WritePlanResult result = DownloadThread(world.context, kKeepAddress);

    EXPECT_EQ(result.end, PlanEnd::WriteProtected);
    EXPECT_EQ(result.commandsSent, 1u);
    const std::vector<std::string> log = world.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), kWriteProtectedText), log.end())
        << ::testing::PrintToString(log);
    EXPECT_TRUE(EndsCutShort(log, "参数下载已停止"));
    // The refused parameter already held the file's value; the rest were not sent.
    EXPECT_EQ(log[log.size() - 2], "参数写入未全部成功：1 项已确认，47 项未发送");
}

// The file's poll address is another gateway's: the download does not move
// the target there, and says so; everything else is written and confirmed.
TEST_F(DownloadThreadTest, APollAddressAnotherDeviceAnswersAtIsNotTaken) {
    const WritePlanResult result = DownloadThread(world.context, DownloadOptions{true});

    EXPECT_EQ(target->state().pollAddress, kTarget);
    const std::vector<std::uint8_t> sent = SentCommands(world.link);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 6), 0);
    EXPECT_EQ(result.Count(WriteVerdict::Refused), 1u);
    EXPECT_EQ(result.Count(WriteVerdict::Confirmed), result.parameters.size() - 1);
    const std::vector<std::string> log = world.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "轮询地址：3 已有另一台设备应答，未改用该地址"),
              log.end())
        << ::testing::PrintToString(log);
}

// A free poll address is taken, last, and read back there.
TEST_F(DownloadThreadTest, AFreePollAddressIsTakenLastAndConfirmedThere) {
    world.blocks.hart.writeUnsigned(hart_offset::kPollAddress, 1, 9);

    const WritePlanResult result = DownloadThread(world.context, DownloadOptions{true});

    EXPECT_TRUE(result.AllConfirmed()) << WriteSummary(result);
    EXPECT_EQ(target->state().pollAddress, 9);
    EXPECT_EQ(LastWrite(world.link), 6);
}

}  // namespace
}  // namespace kvx::test
