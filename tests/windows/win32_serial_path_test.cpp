// The Win32 serial path in real time, under Wine: the Windows port and the
// production channel against the Linux kvx-gateway-sim on a pseudo-terminal
// that Wine serves as a COM port (a link in the prefix's dosdevices folder).
// Connect, the initial read, a write read back, the modem unplugged under the
// open port, the texts a missing port gives, and the modem plugged in again.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comm/win32_text.h"
#include "model/param_keys.h"
#include "model/param_read_write.h"
#include "model/param_table.h"
#include "tests/comm/serial_world.h"

namespace kvx::test {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kPort = "COM42";
constexpr const char* kNoReplyText = "从机没有响应！";

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A Linux path as this program sees it: Wine maps / to drive Z:.
std::wstring WindowsPathOf(const std::string& linuxPath) {
    std::wstring path = L"Z:" + WideFromUtf8(linuxPath);
    for (wchar_t& c : path) {
        c = c == L'/' ? L'\\' : c;
    }
    return path;
}

bool LinuxFileExists(const std::string& linuxPath) {
    return GetFileAttributesW(WindowsPathOf(linuxPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file's first line, empty while it has none.
std::string FirstLine(const std::string& linuxPath) {
    std::ifstream file(std::filesystem::path(WindowsPathOf(linuxPath)));
    std::string line;
    std::getline(file, line);
    return file ? line : std::string();
}

// Runs a Linux shell line: under Wine, CreateProcess starts Linux programs
// too. Wine gives no handle to wait on, so callers wait for the effect.
bool RunLinuxShell(const std::string& line) {
    std::wstring command = L"Z:\\bin\\sh -c \"" + WideFromUtf8(line) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

template <typename Done>
bool WaitUntil(Done done, seconds patience) {
    const auto deadline = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The modem: kvx-gateway-sim serving a gateway at poll address 3 on a
// pseudo-terminal linked as COM42. Unplug ends the program, which closes the
// terminal under whoever holds it open and removes the link.
class HostGateway {
  public:
    HostGateway()
        : link_(std::string(std::getenv("WINEPREFIX")) + "/dosdevices/com42"),
          files_("/tmp/kvx-win32-serial-" + std::to_string(std::random_device{}())) {}
    ~HostGateway() { Unplug(); }
    HostGateway(const HostGateway&) = delete;
    HostGateway& operator=(const HostGateway&) = delete;

    // True once the program serves: it prints its terminal after linking it.
    bool PlugIn() {
        const std::string line = "echo $$ > " + files_ +
                                 ".pid; exec " KVX_HOST_GATEWAY_SIM " --address 3 --link " + link_ +
                                 " > " + files_ + ".out 2>&1";
        plugged_ = RunLinuxShell(line) &&
                   WaitUntil([&] { return !FirstLine(files_ + ".out").empty(); }, seconds(10));
        return plugged_;
    }
    // True once the program has ended.
    bool Unplug() {
        if (!plugged_) {
            return true;
        }
        plugged_ = false;
        const std::string pid = "$(cat " + files_ + ".pid)";
        const std::string line = "kill " + pid + "; while kill -0 " + pid +
                                 " 2>/dev/null; do sleep 0.02; done; rm -f " + files_ + ".pid " +
                                 files_ + ".out";
        return RunLinuxShell(line) &&
               WaitUntil([&] { return !LinuxFileExists(files_ + ".pid"); }, seconds(10));
    }

  private:
    std::string link_;
    std::string files_;  // the program's process number (.pid) and output (.out)
    bool plugged_ = false;
};

class Win32SerialPathThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!UnderWine() || std::getenv("WINEPREFIX") == nullptr) {
            GTEST_SKIP()
                << "needs Wine with WINEPREFIX set: the simulated gateway is a Linux program";
        }
    }
};

TEST_F(Win32SerialPathThreads, TheToolReadsWritesAndOutlivesAnUnpluggedModem) {
    HostGateway gateway;
    ASSERT_TRUE(gateway.PlugIn());
    SerialWorld world;

    world.connection.Connect(kPort, "3");
    ASSERT_EQ(world.shared.currentPollAddress(), 3);
    ASSERT_TRUE(world.WaitForEvent(ConnectionReady(), seconds(90)));
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kTag, 8), "KVX2208");
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kValidDvNum, 1), 6u);
    ASSERT_TRUE(world.WaitForEvent(ValuesRefreshed(), seconds(20)));
    // Wine cannot drive a pseudo-terminal's RTS: the keying goes on without
    // it, and the log does not cry wolf.
    EXPECT_EQ(world.CountLogLinesStartingWith(kModemKeyingFailedText), 0u);

    // A write, then the value read back from the device.
    const std::size_t damping = RowOfKey("pv.damping").value();
    const ParamBinding& binding = ParamTable[damping];
    world.shared.PauseWorker(true);
    ASSERT_TRUE(
        world.window.TypeText(PageOfGroup(binding.group), static_cast<int>(binding.ctrlId), "2.5"));
    EXPECT_TRUE(WriteParameter(world.context, damping, false, false));
    world.blocks.hart.writeFloat(hart_offset::kPvDamping, 0.0f);
    EXPECT_TRUE(ReadParameter(world.context, damping, true, true));
    EXPECT_EQ(world.blocks.hart.readFloat(hart_offset::kPvDamping), 2.5f);
    world.shared.PauseWorker(false);

    // Unplugged under the open port: each failed poll says so; nothing hangs.
    ASSERT_TRUE(gateway.Unplug());
    ASSERT_TRUE(world.WaitFor([&] { return world.CountLogLines(kNoReplyText) >= 2; }, seconds(30)));
    EXPECT_TRUE(world.channel.port().isOpen());
    EXPECT_EQ(world.shared.workerFinished.load(), 0u);
    world.prompts.AnswerOkCancel(true);
    const auto stopStart = Clock::now();
    EXPECT_TRUE(world.connection.Disconnect());
    EXPECT_LT(Clock::now() - stopStart, seconds(5));

    // Still unplugged: the port is missing, and nothing starts.
    world.connection.Connect(kPort, "3");
    const std::vector<AskedPrompt>& asked = world.prompts.Asked();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[asked.size() - 2].text, std::string(kPort) + kPortMissingOrBusyText);
    EXPECT_EQ(asked.back().text, "端口打开错误！");
    EXPECT_EQ(world.shared.currentPollAddress(), -1);

    // Plugged in again under the same name: connect works as before.
    ASSERT_TRUE(gateway.PlugIn());
    world.window.ClearJournal();
    world.connection.Connect(kPort, "3");
    EXPECT_EQ(world.shared.currentPollAddress(), 3);
    ASSERT_TRUE(world.WaitForEvent(ConnectionReady(), seconds(90)));
    EXPECT_EQ(world.CountLogLines(kNoReplyText), 0u);
    world.prompts.AnswerOkCancel(true);
    EXPECT_TRUE(world.connection.Disconnect());
}

}  // namespace
}  // namespace kvx::test
