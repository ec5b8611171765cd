// The worker against a gateway whose replies go wrong, on the virtual clock:
// silence in the middle of the initial read and of a write phase, noise,
// bad checksums, cut and overlong replies, busy storms. Whatever the wire
// does, the worker can still be paused and stopped, nothing is shown or kept
// that the device did not send, and a configuration saved afterwards is
// complete or refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "comm/comm_worker.h"
#include "comm/config_file.h"
#include "session/scripted_prompts.h"
#include "sim/fault_plan.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"
#include "tests/comm/memory_files.h"

namespace kvx::test {
namespace {

constexpr int kMessageEdit = 1040;        // basic settings, group 0
constexpr int kDampingEdit = 1051;        // configuration, group 1
constexpr int kModbusAddressEdit = 1028;  // gateway settings, group 9
constexpr std::uint8_t kReadMessage = 12;
constexpr std::uint8_t kReadLoopCurrent = 2;
constexpr std::uint8_t kWriteMessage = 17;
constexpr std::uint8_t kPollAddress = 3;
constexpr const char* kNotReadText = "参数还没有读取完成！";

// Rows whose control is their own: the process values move, and the
// device-variable groups share the gateway page's controls.
bool HasOwnControl(const ParamBinding& row) {
    return row.ctrlId != 0 && row.group != kGroupProcessValues &&
           row.group <= kGroupDeviceVariable0;
}

// What a connection to the same gateway shows and keeps when nothing goes
// wrong on the wire.
struct Reference {
    std::map<std::size_t, std::optional<std::string>> controls;  // by row
    StorageBlocks blocks;
};

// A gateway at address 3 on the virtual clock, identified; the worker's
// steps run on the test's thread. While the worker idles in a pause, the
// test's `onIdle` runs in place of its sleep.
class WireFaultTest : public ::testing::Test {
  protected:
    sim::Device& Connect(GatewayWorld& into) {
        sim::Device& device = into.AddGateway(kPollAddress);
        into.Identify(kPollAddress);
        into.ClearRecords();
        return device;
    }

    static const Reference& FaultFree() {
        static const Reference reference = [] {
            GatewayWorld clean;
            clean.AddGateway(kPollAddress);
            clean.Identify(kPollAddress);
            CommWorker worker(clean.context, clean.link, ShortSleep);
            worker.StartUp();
            Reference r;
            for (std::size_t row = 0; row < ParamRows().size(); ++row) {
                const ParamBinding& b = ParamRows()[row];
                if (HasOwnControl(b)) {
                    r.controls[row] =
                        clean.ControlText(PageOfGroup(b.group), static_cast<int>(b.ctrlId));
                }
            }
            r.blocks = clean.blocks;
            return r;
        }();
        return reference;
    }

    // Every control shows the fault-free text or was never filled; every
    // field holds the fault-free bytes or was never filled.
    void ExpectOnlyWhatTheDeviceSent() {
        ExpectControlsShowOnlyWhatTheDeviceSent();
        ExpectBlocksHoldOnlyWhatTheDeviceSent();
    }
    void ExpectControlsShowOnlyWhatTheDeviceSent() {
        const Reference& reference = FaultFree();
        for (std::size_t row = 0; row < ParamRows().size(); ++row) {
            const ParamBinding& b = ParamRows()[row];
            if (HasOwnControl(b)) {
                const std::optional<std::string> shown =
                    world.ControlText(PageOfGroup(b.group), static_cast<int>(b.ctrlId));
                EXPECT_TRUE(shown == reference.controls.at(row) || shown == std::string())
                    << b.varName << " shows " << shown.value_or("(no control)");
            }
        }
    }
    void ExpectBlocksHoldOnlyWhatTheDeviceSent() {
        const Reference& reference = FaultFree();
        for (const ParamBinding& b : ParamRows()) {
            if (b.storage.present() && b.group != kGroupProcessValues) {
                const auto kept = world.blocks.bytesOf(b.storage);
                const auto sent = reference.blocks.bytesOf(b.storage);
                const bool same = std::equal(kept.begin(), kept.end(), sent.begin(), sent.end());
                const bool empty =
                    std::all_of(kept.begin(), kept.end(), [](std::uint8_t x) { return x == 0; });
                EXPECT_TRUE(same || empty) << b.varName << " holds bytes the device never sent";
            }
        }
    }

    // Saves to "<name>.qcf"; the file's bytes, or nothing when the save was
    // refused (with its text).
    std::optional<std::vector<std::uint8_t>> Save(const std::string& name) {
        const std::string path = "/saved/" + name + ".qcf";
        prompts.AnswerSaveFileName(path);
        ConfigFiles files(world.context, prompts, memory);
        if (!files.SaveConfiguration()) {
            return std::nullopt;
        }
        const std::vector<std::uint8_t>* file = memory.Find(path);
        return file != nullptr ? std::optional(*file) : std::nullopt;
    }

    // The file a fault-free read would have saved.
    static std::vector<std::uint8_t> FaultFreeFile() {
        const Reference& reference = FaultFree();
        std::vector<std::uint8_t> image(kConfigFileSize);
        const auto gateway = reference.blocks.gateway.bytes();
        const auto hart = reference.blocks.hart.bytes();
        std::copy(configFileHeader.begin(), configFileHeader.end(), image.begin());
        std::copy(gateway.begin(), gateway.end(), image.begin() + kConfigGatewayOffset);
        std::copy(hart.begin(), hart.end(), image.begin() + kConfigHartOffset);
        return image;
    }

    // A saved file is the whole fault-free configuration; a refused save
    // says why.
    void ExpectCompleteOrRefused(const std::string& name) {
        const std::optional<std::vector<std::uint8_t>> file = Save(name);
        if (file) {
            EXPECT_EQ(*file, FaultFreeFile());
            return;
        }
        ASSERT_FALSE(prompts.Asked().empty());
        EXPECT_EQ(prompts.Asked().back().text, kNotReadText);
    }

    // The worker still obeys: a pause is reached at the next cycle's start
    // and ends when cleared; a stop ends the next cycle.
    void ExpectPausableAndStoppable() {
        bool acknowledged = false;
        onIdle = [&] {
            acknowledged = world.shared.pauseAcknowledged.load() == 1;
            world.shared.pauseRequested.store(0);
        };
        world.shared.pauseRequested.store(1);
        EXPECT_TRUE(worker.RunCycle());
        EXPECT_TRUE(acknowledged);
        EXPECT_EQ(world.shared.pauseAcknowledged.load(), 0u);

        world.shared.stopRequested.store(1);
        EXPECT_FALSE(worker.RunCycle());
        world.shared.stopRequested.store(0);
    }

    // The loop currents the device sent in valid replies to command 2.
    std::set<float> LoopCurrentsSent() const {
        std::set<float> currents;
        for (const WireFrame& frame : world.link.frames()) {
            const std::vector<std::uint8_t>& b = frame.bytes;
            const auto at = std::find(b.begin(), b.end(), std::uint8_t{0x86});
            if (frame.fromMaster || b.end() - at < 18 || at[6] != kReadLoopCurrent || at[8] != 0) {
                continue;
            }
            const std::uint32_t bits = (std::uint32_t{at[10]} << 24) |
                                       (std::uint32_t{at[11]} << 16) |
                                       (std::uint32_t{at[12]} << 8) | at[13];
            currents.insert(std::bit_cast<float>(bits));
        }
        return currents;
    }

    GatewayWorld world;
    std::function<void()> onIdle = [] {};
    CommWorker worker{world.context, world.link, [this](std::chrono::milliseconds) { onIdle(); }};
    ScriptedPrompts prompts;
    MemoryFiles memory;
};

// A burst of one fault on the replies, starting with the reply to the
// message read in the middle of the initial read.
struct FaultBurst {
    const char* name;
    sim::Fault fault;
    std::uint32_t replies;
    std::uint32_t amount;
    bool readCompletes;  // the retries (or the line's tolerance) absorb it
};

void PrintTo(const FaultBurst& burst, std::ostream* out) {
    *out << burst.name;
}

class StartUpFaultBurst : public WireFaultTest, public ::testing::WithParamInterface<FaultBurst> {};

TEST_P(StartUpFaultBurst, ShowsAndSavesOnlyWhatTheDeviceSent) {
    const FaultBurst& burst = GetParam();
    sim::Device& device = Connect(world);
    bool injected = false;
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) == kReadMessage && !injected) {
            injected = true;
            device.faults().inject(burst.fault, burst.replies, burst.amount);
        }
    });

    EXPECT_TRUE(worker.StartUp());

    ASSERT_TRUE(injected);
    EXPECT_EQ(world.Events().back(), ConnectionReady());
    // A read the faults cut short says so.
    EXPECT_EQ(world.LogLines().back(), burst.readCompletes ? "参数读取完成" : "部分参数读取错误");
    ExpectOnlyWhatTheDeviceSent();
    const std::optional<std::vector<std::uint8_t>> file = Save("startup");
    if (burst.readCompletes) {
        ASSERT_TRUE(file.has_value()) << "a complete read must be saved";
        EXPECT_EQ(*file, FaultFreeFile());
    } else {
        EXPECT_FALSE(file.has_value()) << "an incomplete read must not be saved";
        ASSERT_FALSE(prompts.Asked().empty());
        EXPECT_EQ(prompts.Asked().back().text, kNotReadText);
    }

    // The device is back (or its faults are used up): the poll runs clean.
    device.faults().clear();
    world.link.clearRecords();
    EXPECT_TRUE(worker.RunCycle());
    EXPECT_TRUE(world.link.errors().empty());
    EXPECT_EQ(world.Events().back(), ValuesRefreshed());
    ExpectPausableAndStoppable();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StartUpFaultBurst,
    ::testing::Values(FaultBurst{"NoiseBefore", sim::Fault::NoiseBefore, 6, 8, true},
                      FaultBurst{"TrailingBytes", sim::Fault::TrailingBytes, 6, 8, true},
                      FaultBurst{"BurstDelimiter", sim::Fault::BurstDelimiter, 6, 0, true},
                      FaultBurst{"BadChecksumRetried", sim::Fault::BadChecksum, 3, 0, true},
                      FaultBurst{"TruncatedRetried", sim::Fault::Truncated, 3, 0, true},
                      FaultBurst{"BusyRetried", sim::Fault::Busy, 3, 0, true},
                      FaultBurst{"SilenceRetried", sim::Fault::Silence, 3, 0, true},
                      FaultBurst{"LateRetried", sim::Fault::LateReply, 3, 0, true},
                      // Longer than every retry: the rest of that reply is still arriving
                      // when the next command goes out, and must not pass for its answer.
                      FaultBurst{"LongNoise", sim::Fault::NoiseBefore, 1, 400, false},
                      FaultBurst{"NoiseStorm", sim::Fault::NoiseBefore, 6, 40, false},
                      FaultBurst{"BadChecksumStorm", sim::Fault::BadChecksum, 4, 0, false},
                      FaultBurst{"TruncatedStorm", sim::Fault::Truncated, 4, 0, false},
                      FaultBurst{"BusyStorm", sim::Fault::Busy, 4, 0, false},
                      FaultBurst{"DeviceErrorStorm", sim::Fault::ResponseCode, 4, 16, false},
                      FaultBurst{"SilentForAWhile", sim::Fault::Silence, 12, 0, false},
                      FaultBurst{"SilentToTheEnd", sim::Fault::Silence, 1000, 0, false}),
    [](const ::testing::TestParamInfo<FaultBurst>& info) { return info.param.name; });

TEST_F(WireFaultTest, ASilentDeviceInTheMiddleOfAWritePhaseComesBack) {
    sim::Device& device = Connect(world);
    ASSERT_TRUE(worker.StartUp());
    world.ClearRecords();
    world.window.TypeText(PageId::BasicSettings, kMessageEdit, "LOST ECHO");
    world.window.TypeText(PageId::Configuration, kDampingEdit, "4.0");
    world.window.TypeText(PageId::GatewaySettings, kModbusAddressEdit, "42");
    world.shared.writeRequestMask.fetch_or((1u << 0) | (1u << 1) | (1u << 9));
    // Every echo of the message write is lost, then the device answers again.
    bool injected = false;
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) == kWriteMessage && !injected) {
            injected = true;
            device.faults().inject(sim::Fault::Silence, 4);
        }
    });

    EXPECT_TRUE(worker.RunCycle());

    // The device carried the write out without a word; the read-back finds
    // the message there, and only then does the tool show it and keep it.
    EXPECT_EQ(world.LogLines(), (std::vector<std::string>{"正在写入参数...", "参数写入完成"}));
    EXPECT_FALSE(world.link.errors().empty());
    EXPECT_EQ(world.shared.writeRequestMask.load(), 0u);
    // The groups after the lost one were written.
    EXPECT_EQ(device.state().config.damping, 4.0f);
    EXPECT_EQ(world.ControlText(PageId::BasicSettings, kMessageEdit), "LOST ECHO");
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kMessage, 32), "LOST ECHO");

    // The device is back: the same text applied again is no change, and
    // the apply says so.
    world.ClearRecords();
    world.window.TypeText(PageId::BasicSettings, kMessageEdit, "LOST ECHO");
    world.shared.RequestWrite(0);
    EXPECT_TRUE(worker.RunCycle());
    EXPECT_EQ(world.LogLines(),
              (std::vector<std::string>{"正在写入参数...", "没有需要写入的更改"}));
    EXPECT_TRUE(world.link.errors().empty());
    const auto& message = device.state().config.message;
    EXPECT_EQ(sim::unpackAscii(message.data(), message.size()).substr(0, 9), "LOST ECHO");
    EXPECT_EQ(world.ControlText(PageId::BasicSettings, kMessageEdit), "LOST ECHO");
    const std::optional<std::vector<std::uint8_t>> file = Save("after-write");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(std::string(file->begin() + kConfigHartOffset + hart_offset::kMessage,
                          file->begin() + kConfigHartOffset + hart_offset::kMessage + 10),
              std::string("LOST ECHO\0", 10));
    ExpectPausableAndStoppable();
}

TEST_F(WireFaultTest, ABusyStormDuringAWriteChangesNothing) {
    sim::Device& device = Connect(world);
    ASSERT_TRUE(worker.StartUp());
    world.ClearRecords();
    world.window.TypeText(PageId::BasicSettings, kMessageEdit, "NOT NOW");
    world.shared.RequestWrite(0);
    device.faults().inject(sim::Fault::Busy, 4);

    EXPECT_TRUE(worker.RunCycle());

    EXPECT_EQ(world.LogLines(),
              (std::vector<std::string>{"正在写入参数...", "设备忙，未写入任何参数",
                                        "部分参数写入错误"}));
    const auto& message = device.state().config.message;
    EXPECT_EQ(sim::unpackAscii(message.data(), message.size()).substr(0, 8), "KVX-2208");
    ExpectOnlyWhatTheDeviceSent();
    ExpectCompleteOrRefused("busy-write");
    ExpectPausableAndStoppable();
}

// A reply that carries no data (busy, or an error code) leaves nothing to
// show: the next poll shows a loop current the device did send.
TEST_F(WireFaultTest, ABusyStormDuringThePollShowsNoInventedValue) {
    const std::vector<std::pair<sim::Fault, std::uint32_t>> storms = {
        {sim::Fault::Busy, 0}, {sim::Fault::ResponseCode, 16}, {sim::Fault::ResponseCode, 6}};
    sim::Device& device = Connect(world);
    ASSERT_TRUE(worker.StartUp());
    for (const auto& storm : storms) {
        world.link.clearRecords();
        EXPECT_TRUE(worker.RunCycle());
        bool injected = false;
        world.link.setFrameHook([&](const WireFrame& frame) {
            if (frame.fromMaster && CommandOf(frame) == kReadLoopCurrent && !injected) {
                injected = true;
                device.faults().inject(storm.first, 4, storm.second);
            }
        });
        // Every cycle shows a loop current the device sent, however busy it was.
        const std::uint64_t start = world.link.tickMs();
        while (world.link.tickMs() - start < 4000) {
            EXPECT_TRUE(worker.RunCycle());
            const float shown = world.blocks.process.readFloat(process_offset::kLoopCurrent);
            EXPECT_EQ(LoopCurrentsSent().count(shown), 1u)
                << "a loop current of " << shown << " mA was never sent";
        }
        world.link.setFrameHook(nullptr);
        EXPECT_TRUE(injected);
    }
    ExpectPausableAndStoppable();
}

TEST_F(WireFaultTest, AStopReachesASilentWorkerWithinOneTransaction) {
    sim::Device& device = Connect(world);
    ASSERT_TRUE(worker.StartUp());
    device.faults().inject(sim::Fault::Silence, 1000);
    world.window.TypeText(PageId::BasicSettings, kMessageEdit, "NEVER HEARD");
    world.shared.writeRequestMask.fetch_or((1u << 0) | (1u << 1));
    world.ClearRecords();
    int framesAfterStop = 0;
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (!frame.fromMaster) {
            return;
        }
        // The write phase begins with the device's identification.
        if (world.shared.stopRequested.load() != 0) {
            ++framesAfterStop;
        } else {
            world.shared.stopRequested.store(1);
        }
    });

    EXPECT_FALSE(worker.RunCycle());

    EXPECT_EQ(framesAfterStop, 0);
    // A write cut short by the stop is not reported as done.
    EXPECT_EQ(world.LogLines(), (std::vector<std::string>{"正在写入参数...", "部分参数写入错误"}));
    // The typed text stays in its control; the blocks keep the device's values.
    ExpectBlocksHoldOnlyWhatTheDeviceSent();
}

}  // namespace
}  // namespace kvx::test
