// The batch download of a blocks image into a simulated gateway, run on the
// test's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm/comm_worker.h"
#include "comm/download_thread.h"
#include "sim/fault_plan.h"
#include "sim/gateway_params.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"

namespace kvx::test {
namespace {

constexpr std::uint8_t kSource = 3;
constexpr std::uint8_t kTarget = 5;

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
    EXPECT_EQ(DownloadThread(world.context), 0);

    std::vector<WorkerEventRecord> expected = {Progress(5), Progress(10)};
    for (int position = 34; position <= 100; position += 6) {
        expected.push_back(Progress(position));
    }
    EXPECT_EQ(world.Events(), expected);
    const std::vector<std::string> log = world.LogLines();
    EXPECT_EQ(log.front(), "正在连接设备...");
    EXPECT_EQ(std::count(log.begin(), log.end(), "正在下载参数..."), 12);
    EXPECT_EQ(log.back(), "参数下载全部成功！") << ::testing::PrintToString(log);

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
    DownloadThread(world.context);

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
    // The alarm selection, the last writable row of group 0.
    EXPECT_EQ(CommandOf(world.link.sentFrames().back()), 100);
}

TEST_F(DownloadThreadTest, ATargetThatStopsAnsweringAfterIdentificationFailsEveryGroup) {
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) != 0) {
            target->faults().inject(sim::Fault::Silence);
        }
    });

    DownloadThread(world.context);

    const std::vector<std::string> log = world.LogLines();
    // Groups 11, 10, 9, 1 and 0 have parameters to write; 2 to 8 none.
    EXPECT_EQ(std::count(log.begin(), log.end(), "部分参数下载错误..."), 5);
    EXPECT_EQ(log.back(), "参数下载完成，部分参数出错！");
    EXPECT_EQ(world.Events().back(), Progress(100));
    EXPECT_EQ(world.shared.downloadMode.load(), 0u);
}

TEST_F(DownloadThreadTest, ATargetThatDoesNotAnswerIsNotWritten) {
    target->faults().inject(sim::Fault::Silence, 100);

    DownloadThread(world.context);

    EXPECT_EQ(world.LogLines(), (std::vector<std::string>{"正在连接设备...", "重新连接设备错误"}));
    EXPECT_EQ(world.link.sentFrames().size(), 1u);
    EXPECT_EQ(world.Events(), std::vector<WorkerEventRecord>{Progress(5)});
    EXPECT_EQ(world.shared.downloadMode.load(), 0u);
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
}

TEST_F(DownloadThreadTest, AValidCountBeyondSixInTheImageCountsAsSix) {
    world.blocks.gateway.writeUnsigned(gateway_offset::kValidDvNum, 1, 200);

    DownloadThread(world.context);

    const std::vector<WorkerEventRecord> events = world.Events();
    EXPECT_EQ(events.size(), 2u + 16u);
    EXPECT_EQ(events[2], Progress(10));
    EXPECT_EQ(events.back(), Progress(100));
}

}  // namespace
}  // namespace kvx::test
