// Connect, search and disconnect with scripted dialogs, the scan, worker and
// download on real threads over the simulated loop (virtual clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/config_file.h"
#include "comm/connection.h"
#include "model/connection_record.h"
#include "model/device_actions.h"
#include "model/number_text.h"
#include "model/param_keys.h"
#include "model/param_list.h"
#include "model/param_table.h"
#include "model/per_device_values.h"
#include "session/scripted_prompts.h"
#include "sim/fault_plan.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"
#include "tests/comm/recording_port.h"
#include "tests/comm/scripted_connection_ui.h"

namespace kvx::test {
namespace {

using Delivery = HeadlessMainWindow::Delivery;
using Close = ScriptedConnectionUi::ProgressScript::Close;

// Handed to RecordingPort, and shown in its journal as the opened port.
constexpr const char* kPort = "/dev/ttyUSB0";
// The control id that TypeText fills on the basic settings page.
constexpr int kMessageEdit = 1040;  // basic settings, group 0

// Instantiated with each Delivery value, so the same steps run whether the main window dispatches
// background messages itself or receives them at once.
template <Delivery kDelivery>
class ConnectionFixture : public ::testing::Test {
  protected:
    ~ConnectionFixture() override {
        // Shutdown stops any scan, worker or download before the members they use are destroyed.
        connection.Shutdown();
        // The hook captures this, so it must be removed before the fixture goes away.
        world.link.setFrameHook(nullptr);
    }

    // Dispatches the main window's messages until `done` holds; false after
    // ten seconds.
    bool WaitFor(const std::function<bool()>& done) {
        // Pending messages are dispatched on this thread; with OnOwnerThread delivery, background
        // threads wait for that before they go on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Dispatches until the queue is empty before checking again.
            while (world.shared.DispatchPendingMessage()) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    bool WaitForEvent(WorkerEventRecord event) {
        // Looks through every event recorded so far, not only the newest one.
        return WaitFor([&] {
            const std::vector<WorkerEventRecord> events = world.Events();
            return std::find(events.begin(), events.end(), event) != events.end();
        });
    }

    void SetTag(sim::Device& device, const char* tag) {
        // Packed in place into the simulated device's tag field, which the identification sends.
        auto& packed = device.state().config.tag;
        sim::packAscii(tag, packed.data(), packed.size());
    }

    // The first identification goes out, then waits until the scan is asked
    // to stop.
    void HoldIdentificationUntilStop() {
        world.link.setFrameHook([this](const WireFrame& frame) {
            // Only the master's first command 0 frame is held; exchange sets identifying on that
            // frame, so every later frame passes straight through.
            if (!frame.fromMaster || CommandOf(frame) != 0 || identifying.exchange(true)) {
                return;
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // Blocks the sending thread inside the hook, so the device answers only after the stop
            // has been asked for, or after 5 seconds.
            while (connection.scan().scanStopRequested.load() == 0 &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
        });
    }

    void WaitUntilIdentifying() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Returns once the hook has caught the identification, or after 5 seconds.
        while (!identifying.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }

    // Records which thread sent each frame (frames come from the thread
    // that drives the engine).
    void RecordSendingThreads() {
        world.link.setFrameHook([this](const WireFrame& frame) {
            // Only frames sent by the master count; the device's replies are left out.
            if (frame.fromMaster) {
                senders.push_back(std::this_thread::get_id());
            }
        });
    }

    // True when no thread sent a frame after another thread had taken over.
    bool SendersTookTurns() const {
        // Each thread may send one run of frames; for example the senders A, A, B, B, A give
        // false, because A sent again after B had taken over.
        std::vector<std::thread::id> seen;
        for (std::size_t i = 0; i < senders.size(); ++i) {
            // Frames from the thread that sent the previous one stay in the same run.
            if (i > 0 && senders[i] == senders[i - 1]) {
                continue;
            }
            if (std::find(seen.begin(), seen.end(), senders[i]) != seen.end()) {
                return false;
            }
            seen.push_back(senders[i]);
        }
        return true;
    }

    GatewayWorld world{kDelivery};
    std::vector<std::string> portJournal;
    RecordingPort port{portJournal};
    ScriptedPrompts prompts;
    ScriptedConnectionUi ui{world.shared};
    std::vector<std::thread::id> senders;
    std::atomic<bool> identifying{false};
    // Declared after every member it uses; the first callback records each pause in portJournal,
    // which is where "pause 50" comes from.
    Connection connection{world.context,
                          port,
                          world.link,
                          prompts,
                          ui,
                          {[this](std::chrono::milliseconds pause) {
                               portJournal.push_back("pause " + std::to_string(pause.count()));
                           },
                           ShortSleep}};
};

// The main window dispatches each message of a background thread itself.
using ConnectionThreads = ConnectionFixture<Delivery::OnOwnerThread>;
// Background threads reach the main window without waiting for it.
using ConnectionImmediateThreads = ConnectionFixture<Delivery::Immediate>;
// Refusals that start no thread.
using ConnectionTest = ConnectionFixture<Delivery::OnOwnerThread>;

TEST_F(ConnectionThreads, ConnectsToOneAddressAndDisconnects) {
    world.AddGateway(15);

    // The address is given as text, as typed into the window.
    connection.Connect(kPort, "15");

    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_FALSE(ui.dialogs[0].pollList);
    // Connecting to one address shows one progress dialog with one search text, not the poll list.
    EXPECT_EQ(ui.dialogs[0].texts, std::vector<std::string>{"正在查找设备，地址：15"});
    EXPECT_TRUE(ui.dialogs[0].sawDone);
    EXPECT_EQ(world.shared.currentPollAddress(), 15);
    // The port is opened only after a 50 ms pause.
    EXPECT_EQ(portJournal, (std::vector<std::string>{"pause 50", "open /dev/ttyUSB0"}));
    EXPECT_EQ(ui.connectionStateUpdates, 1);
    EXPECT_EQ(ui.shownAddresses, std::vector<std::int32_t>{15});
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kTag, 8), "KVX2208");

    // The disconnect first asks for confirmation, and true answers it.
    prompts.AnswerOkCancel(true);
    EXPECT_TRUE(connection.Disconnect());

    EXPECT_EQ(prompts.Asked().back().text, "确认断开连接？");
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
    EXPECT_EQ(connection.CountFoundDevices(), 0);
    EXPECT_EQ(ui.connectionStateUpdates, 2);
    // The wait cursor is shown once and cleared once over the disconnect.
    EXPECT_EQ(ui.waitCursor, (std::vector<bool>{true, false}));
    const std::vector<std::string> log = world.LogLines();
    // Only the first three log lines are compared; the worker adds lines after them.
    EXPECT_EQ(
        std::vector<std::string>(log.begin(), log.begin() + 3),
        (std::vector<std::string>{"正在查找设备，地址：15", "找到仪表 15:KVX2208", "查找完成"}));
}

TEST_F(ConnectionThreads, ASearchListsTheLoopInAddressOrderAndConnectsTheChosenLine) {
    SetTag(world.AddGateway(15, 2), "FT-15");
    SetTag(world.AddGateway(3, 1), "PT-3");
    ui.ScriptPollList({.line = 1});

    connection.SearchOrDisconnect(kPort);

    ASSERT_EQ(ui.dialogs.size(), 1u);
    const ScriptedConnectionUi::DialogRecord& dialog = ui.dialogs[0];
    EXPECT_TRUE(dialog.pollList);
    // One text for each address searched, 0 to 15.
    EXPECT_EQ(dialog.texts.size(), 16u);
    EXPECT_EQ(dialog.listLines,
              (std::vector<std::string>{"地址：03    位号：PT-3", "地址：15    位号：FT-15"}));
    EXPECT_EQ(world.shared.currentPollAddress(), 15);
    // The revision of the first device found decides the command set.
    EXPECT_EQ(world.shared.deviceRevision.load(), 1);
    EXPECT_EQ(ui.shownAddresses, std::vector<std::int32_t>{15});
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kTag, 8), "FT-15");
}

TEST_F(ConnectionThreads, ACancelledSearchStartsNoThread) {
    world.AddGateway(3);
    ui.ScriptPollList({.connect = false});

    connection.Search(kPort);

    EXPECT_EQ(world.shared.currentPollAddress(), -1);
    EXPECT_EQ(world.shared.workerRunning.load(), 0u);
    // Address 0 is shown after the cancel, and the device found stays counted, but no worker
    // starts.
    EXPECT_EQ(ui.shownAddresses, std::vector<std::int32_t>{0});
    EXPECT_EQ(connection.CountFoundDevices(), 1);
}

TEST_F(ConnectionThreads, AStoppedSearchListsTheDevicesFoundUpToThen) {
    world.AddGateway(3);
    world.AddGateway(6);
    world.AddGateway(10);
    // Address 7 searched: address 6 has answered.
    ui.ScriptPollList({.actAfterTexts = 8, .line = 1});

    connection.Search(kPort);

    const ScriptedConnectionUi::DialogRecord& dialog = ui.dialogs.at(0);
    // sawDone stays false, because the dialog was acted on before the scan finished.
    EXPECT_FALSE(dialog.sawDone);
    EXPECT_EQ(dialog.listLines,
              (std::vector<std::string>{"地址：03    位号：KVX2208", "地址：06    位号：KVX2208"}));
    EXPECT_EQ(connection.CountFoundDevices(), 2);
    EXPECT_EQ(world.shared.currentPollAddress(), 6);
    // The stop request is cleared once the scan has ended.
    EXPECT_EQ(connection.scan().scanStopRequested.load(), 0u);
    // The stop needs no completion text.
    const std::vector<std::string> log = world.LogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "查找完成"), 0);
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
}

TEST_F(ConnectionThreads, ADeviceFoundBeforeTheCancelStillConnects) {
    world.AddGateway(4);
    // The user cancels while the device is being identified; the
    // identification is answered only once the cancel has asked for the stop.
    HoldIdentificationUntilStop();
    // The dialog waits for the identification to be held before the scripted cancel.
    ui.DuringNextDialog([this] { WaitUntilIdentifying(); });
    ui.ScriptProgress({.close = Close::Cancel});

    connection.Connect(kPort, "4");

    // The dialog closed before the scan ended, yet the device found during the identification
    // still connects.
    EXPECT_FALSE(ui.dialogs.at(0).scanFinishedAtClose);
    EXPECT_EQ(ui.waitCursor, (std::vector<bool>{true, false}));
    EXPECT_EQ(world.shared.currentPollAddress(), 4);
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
}

TEST_F(ConnectionThreads, NobodyAtTheAddressStartsNoWorker) {
    world.AddGateway(3);

    // No gateway at address 5: the scan ends with its message and starts no worker.
    connection.Connect(kPort, "5");

    EXPECT_EQ(world.shared.currentPollAddress(), -1);
    EXPECT_EQ(world.shared.workerRunning.load(), 0u);
    EXPECT_EQ(world.LogLines().back(), "没有找到仪表");
    EXPECT_TRUE(ui.dialogs.at(0).sawDone);
    EXPECT_EQ(ui.shownAddresses, std::vector<std::int32_t>{5});
}

TEST_F(ConnectionImmediateThreads, TheCompletionReachesADialogOpenedAfterTheScanEnded) {
    world.AddGateway(2);
    // With Immediate delivery the scan can finish before the dialog opens; the dialog must still
    // see the completion and not time out.
    ui.ScriptProgress({.openAfterScanEnds = true});

    connection.Connect(kPort, "2");

    const ScriptedConnectionUi::DialogRecord& dialog = ui.dialogs.at(0);
    EXPECT_FALSE(dialog.timedOut);
    EXPECT_EQ(dialog.texts, std::vector<std::string>{"正在查找设备，地址：2"});
    EXPECT_TRUE(dialog.sawDone);
    EXPECT_EQ(world.shared.currentPollAddress(), 2);
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
}

TEST_F(ConnectionThreads, NoWorkerStartsWhileTheScanOfAClosedDialogStillRuns) {
    world.AddGateway(3);
    RecordSendingThreads();
    // Esc closes the please-wait dialog without its cancel flag.
    ui.ScriptProgress({.close = Close::Escape});

    connection.Connect(kPort, "3");

    // Escape closes the dialog before the scan ends, but Connect returns only after the scan has
    // finished.
    EXPECT_FALSE(ui.dialogs.at(0).scanFinishedAtClose);
    EXPECT_EQ(connection.scan().scanFinished.load(), 1u);
    // Whether a device was connected depends on where the scan stood when Escape came, so the
    // ready event is awaited only when it was.
    if (world.shared.currentPollAddress() >= 0) {
        ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    }
    connection.Shutdown();
    // The scan thread and the worker never sent frames in turns that interleave.
    EXPECT_TRUE(SendersTookTurns());
}

TEST_F(ConnectionThreads, NoNewScanBeginsWhileAScanRuns) {
    world.AddGateway(3);
    std::int32_t nested = -1;
    bool disconnected = true;
    ui.DuringNextDialog([&] {
        // Every call made inside the open scan dialog is refused: no second dialog, port operation
        // or prompt, and RunScanAndConnect returns 0.
        nested = connection.RunScanAndConnect(0, 15, true);
        connection.Connect(kPort, "3");
        connection.Search(kPort);
        connection.BatchDownload(kPort);
        disconnected = connection.Disconnect();
    });

    connection.Connect(kPort, "3");

    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(disconnected);
    EXPECT_EQ(ui.dialogs.size(), 1u);
    // The port is paused and opened only once, by the outer Connect.
    EXPECT_EQ(portJournal, (std::vector<std::string>{"pause 50", "open /dev/ttyUSB0"}));
    EXPECT_TRUE(prompts.Asked().empty());
    EXPECT_EQ(world.shared.currentPollAddress(), 3);
}

TEST_F(ConnectionThreads, NoConnectOrSearchStartsWhileABatchDownloadRuns) {
    world.AddGateway(3);
    // The Yes answer starts the download; without it nothing is sent.
    prompts.AnswerYesNo(true);
    connection.BatchDownload(kPort);
    // The download waits for its first log line to be shown.
    ASSERT_EQ(world.shared.workerFinished.load(), 0u);
    const std::vector<std::string> journalAtStart = portJournal;

    connection.Connect(kPort, "3");
    connection.Search(kPort);
    connection.BatchDownload(kPort);

    // Connect, Search and another download started nothing on the port.
    EXPECT_EQ(portJournal, journalAtStart);
    EXPECT_EQ(ui.dialogs.size(), 1u);
    // The download's own questions: overwrite, and move to the file's poll address.
    EXPECT_EQ(prompts.Asked().size(), 2u);

    ASSERT_TRUE(WaitFor([&] { return world.shared.workerFinished.load() != 0; }));
    const std::vector<std::string> log = world.LogLines();
    // The connecting line appears once, so the second download never began.
    EXPECT_EQ(std::count(log.begin(), log.end(), "正在连接设备..."), 1);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);

    // Once it has ended, a search runs again.
    ui.ScriptPollList({.connect = false});
    connection.Search(kPort);
    EXPECT_EQ(ui.dialogs.size(), 2u);
}

TEST_F(ConnectionThreads, TheDisconnectButtonStopsARunningBatchDownload) {
    world.AddGateway(3);
    prompts.AnswerYesNo(true);
    // The download is started through the dialogs before the disconnect button is pressed.
    connection.BatchDownload(kPort);
    // The window shows the download as the connection, with its disconnect.
    EXPECT_TRUE(connection.DownloadStarted());
    EXPECT_EQ(ui.connectionStateUpdates, 1);
    prompts.AnswerOkCancel(true);

    // While a download runs, SearchOrDisconnect acts as the disconnect and asks first.
    connection.SearchOrDisconnect(kPort);

    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
    EXPECT_EQ(world.shared.downloadMode.load(), 0u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
    EXPECT_FALSE(connection.DownloadStarted());
    EXPECT_EQ(ui.connectionStateUpdates, 2);
    // The question named the download it stops.
    const AskedPrompt& question = prompts.Asked().back();
    EXPECT_EQ(question.kind, PromptKind::OkCancel);
    EXPECT_TRUE(question.text.starts_with("正在向设备（地址 3，位号 ")) << question.text;
    EXPECT_TRUE(
        question.text.ends_with("断开连接将停止下载，尚未写入的参数保持设备原值。确认断开连接？"));
    // A download cut short is no success.
    const std::vector<std::string> log = world.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "参数下载已停止"), log.end());
    // Called as the window does when a connection ends; a download cut short must not mark the
    // gateway commissioned.
    connection.OnConnectionEnded();
    EXPECT_FALSE(connection.loopDevices().IsCommissioned(connection.loopDevices().devices().at(0)));
}

// A batch download read back whole commissions its gateway, as the download
// into the connected one does; one cut short does not.
TEST_F(ConnectionThreads, ABatchDownloadConfirmedWholeMarksItsGatewayCommissioned) {
    world.AddGateway(3);
    // The gateway is connected first so that it is listed in loopDevices before the download.
    connection.Connect(kPort, "3");
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    prompts.AnswerOkCancel(true);
    ASSERT_TRUE(connection.Disconnect());
    const LoopDevice gateway = connection.loopDevices().devices().at(0);

    prompts.AnswerYesNo(true);
    connection.BatchDownload(kPort);
    ASSERT_TRUE(WaitFor([&] { return world.shared.workerFinished.load() != 0; }));
    // Only after the connection ends is the gateway marked as commissioned.
    connection.OnConnectionEnded();

    const std::vector<std::string> log = world.LogLines();
    ASSERT_NE(std::find(log.begin(), log.end(), "参数下载全部成功！"), log.end());
    EXPECT_TRUE(connection.loopDevices().IsCommissioned(gateway));
}

// The download overwrites a device: it asks first, naming the device, and
// "否" sends nothing to it.
TEST_F(ConnectionThreads, ABatchDownloadAsksForTheDeviceByAddressAndTag) {
    sim::Device& device = world.AddGateway(3);
    const sim::Configuration before = device.state().config;
    // No overwrites nothing, starts no worker and leaves the pages untouched.
    prompts.AnswerYesNo(false);
    connection.BatchDownload(kPort);

    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].kind, PromptKind::YesNo);
    // The question names the device's address and its tag.
    EXPECT_NE(prompts.Asked()[0].text.find("（地址 3，位号 "), std::string::npos);
    EXPECT_EQ(world.shared.workerRunning.load(), 0u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
    // The simulated device's configuration compares equal to the copy taken before.
    EXPECT_TRUE(device.state().config == before);
    // Nothing started: the pages keep what they show.
    EXPECT_FALSE(connection.DownloadStarted());
    EXPECT_EQ(ui.connectionStateUpdates, 0);
}

TEST_F(ConnectionThreads, BatchDownloadDoesNothingWhileADeviceIsConnected) {
    world.AddGateway(3);
    connection.Connect(kPort, "3");
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    const std::vector<std::string> journal = portJournal;

    // Refused while connected: no port operation, no dialog and download mode stays off.
    connection.BatchDownload(kPort);

    EXPECT_EQ(portJournal, journal);
    EXPECT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(world.shared.downloadMode.load(), 0u);
}

TEST_F(ConnectionThreads, ADeclinedDisconnectKeepsTheWorker) {
    world.AddGateway(3);
    connection.Connect(kPort, "3");
    // Cancel keeps the connection, so no stop is requested.
    prompts.AnswerOkCancel(false);

    EXPECT_FALSE(connection.Disconnect());

    EXPECT_EQ(world.shared.stopRequested.load(), 0u);
    EXPECT_EQ(world.shared.currentPollAddress(), 3);
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
}

// How the loop current came to be fixed, and what the technician answers
// when the device is let go.
struct FixedLoopCase {
    const char* name;
    // True when this program fixed the current with SetLoopCurrent; false when the test sets the
    // device state directly.
    bool fixedByThisSession;  // else another master fixed it
    // True when this session left the fixed current itself before the disconnect.
    bool leftBeforeDisconnect;
    // The scripted answer, used only when asked is true.
    YesNoCancel answer;
    // Whether the disconnect asks about the fixed current after the usual confirmation.
    bool asked;
    // 0 means the current is no longer fixed.
    float currentAfter;  // mA the device drives fixed afterwards, 0: none
};

class ConnectionFixedLoop : public ConnectionThreads,
                            public ::testing::WithParamInterface<FixedLoopCase> {};

// A disconnect while this session holds the loop current fixed asks, naming
// the device and the current, and returns the loop to normal before the
// worker stops, or leaves it fixed, or cancels the disconnect; a current
// fixed by someone else, or already left, is not touched. The window hears
// the device's fixed state either way.
TEST_P(ConnectionFixedLoop, ADisconnectOffersToReturnTheLoopToNormal) {
    const FixedLoopCase& c = GetParam();
    sim::Device& device = world.AddGateway(0);
    SetTag(device, "PT-102");
    connection.Connect(kPort, "0");
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    // Paused so the test's writes to the device do not compete with the worker's polls.
    world.shared.PauseWorker(true);
    if (c.fixedByThisSession) {
        ASSERT_EQ(SetLoopCurrent(world.context, 12.0f), STATUS_SUCCESS);
    } else {
        device.state().analog.fixedMa = 12.0f;
    }
    if (c.leftBeforeDisconnect) {
        ASSERT_EQ(SetLoopCurrent(world.context, 0.0f), STATUS_SUCCESS);
        // The device is fixed again, but this session no longer holds it, so no question is
        // expected.
        device.state().analog.fixedMa = 12.0f;  // fixed again by another master
    }
    world.shared.PauseWorker(false);
    // The worker must have seen the fixed current before the disconnect asks about it.
    ASSERT_TRUE(WaitFor([&] { return world.shared.LoopCurrentFixed(); }));
    EXPECT_TRUE(WaitForEvent({1, EV_LOOP_CURRENT_FIXED}));

    prompts.AnswerOkCancel(true);
    prompts.AnswerYesNoCancel(c.answer);
    // Only a cancel actually asked for stops the disconnect; a case that is not asked still
    // disconnects.
    const bool cancelled = c.asked && c.answer == YesNoCancel::Cancel;
    EXPECT_EQ(connection.Disconnect(), !cancelled);

    // The confirmation is always first, and the question about the current comes second when it is
    // asked.
    ASSERT_EQ(prompts.Asked().size(), c.asked ? 2u : 1u);
    if (c.asked) {
        EXPECT_EQ(prompts.Asked()[1].kind, PromptKind::YesNoCancel);
        EXPECT_EQ(prompts.Asked()[1].text,
                  "设备（地址 0，位号 PT-102）的回路电流仍固定在 12.000 mA。"
                  "是否先退出回路测试，使回路电流恢复正常？\n\n"
                  "是：使回路电流恢复正常，然后继续\n否：回路电流保持固定，继续\n"
                  "取消：返回，保持连接");
    }
    if (cancelled) {
        EXPECT_EQ(world.shared.stopRequested.load(), 0u);
        EXPECT_EQ(world.shared.currentPollAddress(), 0);
        // The connection is still up here, so the worker is paused before the device's state is
        // read below.
        world.shared.PauseWorker(true);
    }
    EXPECT_FLOAT_EQ(device.state().analog.fixedMa, c.currentAfter);
    if (!cancelled) {
        EXPECT_EQ(world.shared.currentPollAddress(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionFixedLoop,
    ::testing::Values(FixedLoopCase{"ReturnedToNormal", true, false, YesNoCancel::Yes, true, 0.0f},
                      FixedLoopCase{"LeftFixed", true, false, YesNoCancel::No, true, 12.0f},
                      FixedLoopCase{"Cancelled", true, false, YesNoCancel::Cancel, true, 12.0f},
                      FixedLoopCase{"AnotherMastersFix", false, false, YesNoCancel::Yes, false,
                                    12.0f},
                      FixedLoopCase{"AlreadyLeft", true, true, YesNoCancel::Yes, false, 12.0f}),
    [](const ::testing::TestParamInfo<FixedLoopCase>& info) { return info.param.name; });

// Changes the pages hold and the device does not (typed and not applied, or
// a file's): the disconnect asks whether to write them first, to discard
// them, or to stay connected; that answer is its confirmation.
struct PendingCase {
    const char* name;
    YesNoCancel answer;
    bool written;
    bool disconnected;
};

class ConnectionPendingChanges : public ConnectionThreads,
                                 public ::testing::WithParamInterface<PendingCase> {};

TEST_P(ConnectionPendingChanges, ADisconnectOffersToWriteChangesNotApplied) {
    const PendingCase& c = GetParam();
    sim::Device& device = world.AddGateway(0);
    connection.Connect(kPort, "0");
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    // The typed text stays on the page, because nothing applies it.
    world.window.TypeText(PageId::BasicSettings, kMessageEdit, "NOT APPLIED");
    // Only the device information group reports changes that have not been written.
    connection.SetPendingGroups([] { return std::uint32_t{1} << kGroupDeviceInfo; });
    prompts.AnswerYesNoCancel(c.answer);

    // Yes writes the pending group and then disconnects, No disconnects without writing, and
    // Cancel keeps the connection.
    EXPECT_EQ(connection.Disconnect(), c.disconnected);

    // The pending-changes question takes the place of the usual confirmation, so it is the only
    // prompt.
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].kind, PromptKind::YesNoCancel);
    EXPECT_TRUE(prompts.Asked()[0].text.starts_with("页面上有尚未写入设备的更改"));
    EXPECT_EQ(world.shared.currentPollAddress() >= 0, !c.disconnected);
    // Paused so the message field is read while no poll is running.
    world.shared.PauseWorker(true);
    const auto& message = device.state().config.message;
    EXPECT_EQ(sim::unpackAscii(message.data(), message.size()).starts_with("NOT APPLIED"),
              c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConnectionPendingChanges,
    ::testing::Values(PendingCase{"WrittenFirst", YesNoCancel::Yes, true, true},
                      PendingCase{"Discarded", YesNoCancel::No, false, true},
                      PendingCase{"Cancelled", YesNoCancel::Cancel, false, false}),
    [](const ::testing::TestParamInfo<PendingCase>& info) { return info.param.name; });

// The device refuses to leave: the technician is told the loop may still be
// fixed, and the disconnect goes on.
TEST_F(ConnectionThreads, ARefusedReturnToNormalIsShown) {
    world.AddGateway(0);
    connection.Connect(kPort, "0");
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    world.shared.PauseWorker(true);
    ASSERT_EQ(SetLoopCurrent(world.context, 12.0f), STATUS_SUCCESS);
    // Write protection is turned on after the current is fixed, so the request to leave the fixed
    // current is refused.
    world.loop.device(0).state().writeProtect = true;
    world.shared.PauseWorker(false);
    ASSERT_TRUE(WaitFor([&] { return world.shared.LoopCurrentFixed(); }));

    prompts.AnswerOkCancel(true);
    prompts.AnswerYesNoCancel(YesNoCancel::Yes);
    EXPECT_TRUE(connection.Disconnect());

    // The confirmation, the question about the current, and then the message that the refusal led
    // to.
    ASSERT_EQ(prompts.Asked().size(), 3u);
    EXPECT_EQ(prompts.Asked()[2].text,
              "退出回路测试未完成：设备拒绝（响应码 7：设备处于写保护状态），设备（地址 0，位号 "
              "KVX2208）的回路电流可能仍固定在 12.000 mA。");
    // The refusal does not stop the disconnect: the worker still ends.
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
}

TEST_F(ConnectionThreads, TheNextConnectReopensThePortAfterAPause) {
    world.AddGateway(3);
    connection.Connect(kPort, "3");
    prompts.AnswerOkCancel(true);
    connection.Disconnect();
    // The disconnect leaves the port open, and the next Connect closes it first.
    EXPECT_TRUE(port.isOpen());

    connection.Connect(kPort, "3");

    // Each Connect pauses 50 ms before opening; the second one closes the open port before its
    // pause.
    EXPECT_EQ(portJournal, (std::vector<std::string>{"pause 50", "open /dev/ttyUSB0", "close",
                                                     "pause 50", "open /dev/ttyUSB0"}));
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
}

TEST_F(ConnectionThreads, ShutdownStopsTheWorkerDuringItsInitialReadAndStartsNothingMore) {
    world.AddGateway(3);
    connection.Connect(kPort, "3");
    ASSERT_EQ(world.shared.workerRunning.load(), 1u);

    // Shutdown stops the worker during its initial read, before the connection is ready, and must
    // return within 5 seconds.
    const auto start = std::chrono::steady_clock::now();
    connection.Shutdown();

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(world.shared.workerRunning.load(), 0u);
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
    connection.Connect(kPort, "3");
    connection.Search(kPort);
    // Calls after Shutdown start nothing, so the only dialog is the first one.
    EXPECT_EQ(ui.dialogs.size(), 1u);
}

TEST_F(ConnectionThreads, ShutdownStopsAPausedWorker) {
    world.AddGateway(3);
    connection.Connect(kPort, "3");
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    world.shared.PauseWorker(true);
    // The worker has acknowledged the pause before Shutdown is called.
    ASSERT_EQ(world.shared.pauseAcknowledged.load(), 1u);

    connection.Shutdown();

    EXPECT_EQ(world.shared.workerRunning.load(), 0u);
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
}

TEST_F(ConnectionThreads, ShutdownStopsAScanFromInsideItsDialog) {
    world.AddGateway(0);
    HoldIdentificationUntilStop();
    // The user picks the device found before the shutdown.
    ui.ScriptPollList({.actAfterTexts = 1});
    ui.DuringNextDialog([this] {
        WaitUntilIdentifying();
        // Shutdown from inside the dialog ends the scan; the device counts as found, but no worker
        // starts.
        connection.Shutdown();
    });

    connection.Search(kPort);

    EXPECT_EQ(connection.scan().scanFinished.load(), 1u);
    EXPECT_EQ(connection.CountFoundDevices(), 1);
    EXPECT_EQ(world.shared.workerRunning.load(), 0u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
}

struct MissingInput {
    const char* port;
    const char* address;
    const char* text;
};

class ConnectionRefusals : public ConnectionTest,
                           public ::testing::WithParamInterface<MissingInput> {};

TEST_P(ConnectionRefusals, AConnectWithoutPortOrAddressIsRefused) {
    connection.Connect(GetParam().port, GetParam().address);

    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, GetParam().text);
    // Refused before the port: no pause, no open, no dialog and no address shown.
    EXPECT_TRUE(portJournal.empty());
    EXPECT_TRUE(ui.dialogs.empty());
    EXPECT_TRUE(ui.shownAddresses.empty());
}

INSTANTIATE_TEST_SUITE_P(ConnectionTest, ConnectionRefusals,
                         ::testing::Values(MissingInput{"", "3", "请选择端口!"},
                                           MissingInput{kPort, "", "请选择轮询地址!"}));

TEST_F(ConnectionTest, APortThatDoesNotOpenStopsTheConnect) {
    // The next open returns this result instead of opening the port.
    port.openResults.push_back(PortMissingOrBusy("COM9"));

    connection.Connect("COM9", "3");

    // The port's warning comes first, then the general message that the open failed.
    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_EQ(prompts.Asked()[0].text, "COM9不存在或已被占用！");
    EXPECT_EQ(prompts.Asked()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(prompts.Asked()[1].text, "端口打开错误！");
    EXPECT_TRUE(ui.dialogs.empty());
    EXPECT_TRUE(ui.shownAddresses.empty());
}

TEST_F(ConnectionTest, ASearchOnAPortThatRefusesItsSettingsStillResetsThePages) {
    port.openResults.push_back(PortSettingsRefused());
    // Set so the test can see the count reset even though the port fails.
    world.shared.errorCount.store(7);

    connection.Search(kPort);

    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_EQ(prompts.Asked()[0].text, "设置端口状态发生错误！");
    EXPECT_EQ(prompts.Asked()[1].text, "端口打开错误！");
    EXPECT_TRUE(ui.dialogs.empty());
    // Address 0 is shown and the error count goes back to 0 even though the search goes no
    // further.
    EXPECT_EQ(ui.shownAddresses, std::vector<std::int32_t>{0});
    EXPECT_EQ(world.shared.errorCount.load(), 0u);
}

TEST_F(ConnectionTest, ASearchWithoutPortIsRefused) {
    connection.Search("");

    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, "请选择端口!");
    EXPECT_TRUE(portJournal.empty());
}

// The loop's gateways as a search found them stay listed over a
// disconnect; switching to another is one action: no question, no scan of
// the loop, a connect at its address.
TEST_F(ConnectionThreads, TheGatewaysASearchFoundStayListedAndASwitchConnectsWithoutScanning) {
    SetTag(world.AddGateway(3), "PT-3");
    SetTag(world.AddGateway(15), "FT-15");
    ui.ScriptPollList({.line = 0});
    connection.Search(kPort);
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    const std::string longAddress3 = world.blocks.hart.readText(hart_offset::kLongAddress, 20);
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kTag, 8), "PT-3");
    world.shared.PauseWorker(true);
    // Records are cleared while the worker is paused, so nothing is added during the clear.
    world.ClearRecords();
    world.shared.PauseWorker(false);

    // Switching asks nothing, and its progress dialog searches only address 15.
    connection.SwitchTo(kPort, 15);

    EXPECT_TRUE(prompts.Asked().empty());
    ASSERT_EQ(ui.dialogs.size(), 2u);
    EXPECT_EQ(ui.dialogs[1].texts, std::vector<std::string>{"正在查找设备，地址：15"});
    EXPECT_EQ(world.shared.currentPollAddress(), 15);
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kTag, 8), "FT-15");
    const std::vector<LoopDevice>& devices = connection.loopDevices().devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].pollAddress, 3);
    EXPECT_EQ(devices[0].tag, "PT-3");
    // The block's 20-character long address text ends with a space, so the record's text is
    // compared with a space added.
    EXPECT_EQ(devices[0].LongAddressText() + " ", longAddress3);
    EXPECT_TRUE(longAddress3.ends_with(devices[0].DeviceIdText() + " ")) << longAddress3;
    EXPECT_EQ(devices[1].pollAddress, 15);
    EXPECT_EQ(devices[1].tag, "FT-15");
    // The list keeps both gateways, each with its own long address.
    EXPECT_NE(devices[1].longAddress, devices[0].longAddress);

    // The one already served: nothing happens.
    connection.SwitchTo(kPort, 15);
    // Switching to the gateway already being served opens no dialog.
    EXPECT_EQ(ui.dialogs.size(), 2u);
    EXPECT_EQ(world.shared.currentPollAddress(), 15);
}

// "下载到当前设备…": the file with the gateway's own values goes into the
// connected gateway through one plan, each command once, every value read
// back; the gateway is then listed as commissioned under its new tag, and
// the worker goes on serving it.
TEST_F(ConnectionThreads, ADownloadIntoTheConnectedGatewaySendsEachCommandOnceAndReadsItBack) {
    sim::Device& device = world.AddGateway(3);
    connection.Connect(kPort, "3");
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    StorageBlocks asFileHolds;
    {
        // Copied under the block mutex, because the worker may write the blocks at the same time.
        std::lock_guard lock(world.context.blockMutex);
        asFileHolds = world.blocks;
    }
    const std::vector<ParamEntry> held = ListParameters(asFileHolds, world.codec);
    const auto heldText = [&](std::string_view key) {
        const auto entry = std::find_if(held.begin(), held.end(),
                                        [key](const ParamEntry& each) { return each.key == key; });
        return entry != held.end() ? entry->text : std::string();
    };
    // The damping shown before the change, as the expected record entry needs it.
    const std::string damping = ShownNumber(asFileHolds.hart.readFloat(hart_offset::kPvDamping));
    asFileHolds.hart.writeFloat(hart_offset::kPvDamping, 2.5f);
    // The file differs from what is on disk by the gateway's own tag and message, which are added
    // below.
    StorageBlocks file = asFileHolds;
    const std::vector<TypedValue> own = {{*RowOfKey("tag"), "PT-101"},
                                         {*RowOfKey("message"), "BENCH 3"}};
    // ASSERT_FALSE expects StoreTypedValues to return an empty result for these two values.
    ASSERT_FALSE(StoreTypedValues(own, file, world.codec));
    // Records are cleared while the worker is paused, so the commands counted below belong to the
    // download alone.
    world.shared.PauseWorker(true);
    world.ClearRecords();
    world.shared.PauseWorker(false);

    const std::optional<WritePlanResult> result =
        connection.DownloadToConnected(file, "bench.qcf", asFileHolds);

    ASSERT_TRUE(result);
    EXPECT_TRUE(result->AllConfirmed()) << WriteSummary(*result);
    EXPECT_EQ(ui.downloadDevices, std::vector<std::string>{"地址 3，位号 KVX2208"});
    // The damping set in the file reached the device as 2.5.
    EXPECT_EQ(device.state().config.damping, 2.5f);
    // The worker's next poll: by then it has served what the writes queued.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<WorkerEventRecord> events = world.Events();
        return std::any_of(events.begin(), events.end(), [](const WorkerEventRecord& event) {
            return event.code == EV_VALUES_REFRESHED;
        });
    }));
    world.shared.PauseWorker(true);
    // Read while the worker is paused, so the list does not change while it is counted.
    const std::vector<std::uint8_t> commands = SentCommands(world.link);
    // The universal and common-practice writes, each once with its whole
    // payload, and their read-back, which the worker does not repeat.
    for (const int command : {6, 17, 18, 19, 22, 34, 35, 44, 51, 12, 13, 15, 16, 20, 50}) {
        EXPECT_EQ(std::count(commands.begin(), commands.end(), command), 1)
            << "command " << command;
    }
    world.shared.PauseWorker(false);
    const std::vector<LoopDevice>& devices = connection.loopDevices().devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].tag, "PT-101");
    EXPECT_TRUE(connection.loopDevices().IsCommissioned(devices[0]));
    EXPECT_EQ(world.shared.currentPollAddress(), 3);
    // The download leaves the connection and the worker running.
    EXPECT_EQ(world.shared.workerFinished.load(), 0u);
    // The report's record: the file as it is on disk (not with the gateway's
    // own values), and exactly the values that changed, before and after.
    const std::vector<DownloadedFile> downloads = world.context.record.downloads();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].name, "bench.qcf");
    // The record's checksum is taken over the blocks as on disk, not over the blocks with the
    // gateway's own values.
    EXPECT_EQ(downloads[0].checksum, FileChecksum(ImageOf(asFileHolds)));
    EXPECT_NE(downloads[0].checksum, FileChecksum(ImageOf(file)));
    EXPECT_EQ(downloads[0].outcome, WriteSummary(*result));
    std::vector<std::string> changes;
    for (const ValueChange& change : world.context.record.changes()) {
        changes.push_back(change.label + "：" + change.before + " → " + change.after);
    }
    // Both lists are sorted, since the order of the changes is not fixed.
    std::sort(changes.begin(), changes.end());
    std::vector<std::string> expected = {"位号：" + heldText("tag") + " → PT-101",
                                         "消息：" + heldText("message") + " → BENCH 3",
                                         "阻尼：" + damping + " s → 2.5 s"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changes, expected);
}

// Its stop ends the download after the command in flight and leaves the
// worker serving the device; a download cut short commissions nothing.
TEST_F(ConnectionThreads, AStoppedDownloadIntoTheConnectedGatewayLeavesTheWorkerServing) {
    world.AddGateway(3);
    connection.Connect(kPort, "3");
    ASSERT_TRUE(WaitForEvent(ConnectionReady()));
    StorageBlocks file;
    {
        std::lock_guard lock(world.context.blockMutex);
        file = world.blocks;
    }
    // The scripted UI stops the download; the argument is passed to ScriptDownloadStop unchanged.
    ui.ScriptDownloadStop(30);

    // The same blocks as the file and as on disk, so only the stop limits what is sent.
    const std::optional<WritePlanResult> result =
        connection.DownloadToConnected(file, "same.qcf", file);

    ASSERT_TRUE(result);
    EXPECT_EQ(result->end, PlanEnd::Stopped);
    // Some writes were never sent, because the stop came before them.
    EXPECT_GT(result->Count(WriteVerdict::NotSent), 0u);
    EXPECT_FALSE(connection.loopDevices().IsCommissioned(connection.loopDevices().devices()[0]));
    // The main window's bar is left empty, not part-filled.
    const std::vector<WorkerEventRecord> shown = world.Events();
    const auto progress = std::find_if(shown.rbegin(), shown.rend(), [](const auto& event) {
        return event.code == EV_PROGRESS;
    });
    ASSERT_NE(progress, shown.rend());
    // The last progress event carries 0, which empties the bar.
    EXPECT_EQ(progress->argument, 0);
    world.shared.PauseWorker(true);
    world.ClearRecords();
    world.shared.PauseWorker(false);
    // A refresh after the records were cleared shows that the worker is still polling.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<WorkerEventRecord> events = world.Events();
        return std::any_of(events.begin(), events.end(), [](const WorkerEventRecord& event) {
            return event.code == EV_VALUES_REFRESHED;
        });
    }));
    EXPECT_EQ(world.shared.currentPollAddress(), 3);
}

}  // namespace
}  // namespace kvx::test
