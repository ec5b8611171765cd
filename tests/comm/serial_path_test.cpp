// The real serial path, in real time: the POSIX port and the production
// channel against the kvx-gateway-sim program on a pseudo-terminal.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "comm/connection.h"
#include "comm/serial_channel.h"
#include "engine/hart_engine.h"
#include "session/headless_main_window.h"
#include "session/scripted_prompts.h"
#include "tests/comm/gateway_world.h"
#include "tests/comm/scripted_connection_ui.h"
#include "tests/comm/serial_world.h"

// posix_spawn takes the environment to hand to the child as an argument.
extern char** environ;

namespace kvx::test {
namespace {

// kvx-gateway-sim with the given arguments, ended when the test ends.
class GatewaySimProgram {
  public:
    // Spawns the program with its standard output on a pipe and takes the pseudo-terminal path
    // from its first line; any failure leaves the path empty, which each test asserts against.
    explicit GatewaySimProgram(std::vector<std::string> arguments) {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = KVX_GATEWAY_SIM;
        // The argv entries point into `program` and `arguments`, which both outlive the spawn
        // call.
        std::vector<char*> argv{program.data()};
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // On a failed spawn pid_ is reset so the destructor sends no signal; the pipe's write end
        // is still closed below, so ReadLine sees end of file and returns an empty line.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // Closing the parent's write end first is what lets ReadLine see end of file if the child
        // exits without printing.
        path_ = ReadLine(out[0]);
        ::close(out[0]);
    }
    // Terminates and then reaps the child, so no zombie outlives the test.
    ~GatewaySimProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    GatewaySimProgram(const GatewaySimProgram&) = delete;
    GatewaySimProgram& operator=(const GatewaySimProgram&) = delete;

    // The pseudo-terminal it serves, empty when it did not start.
    const std::string& portPath() const { return path_; }

  private:
    // The first line the program prints, waiting at most five seconds.
    static std::string ReadLine(int fd) {
        // Reads one byte at a time so nothing past the newline is consumed; returns what it has,
        // possibly empty, on newline, end of file, a read error or the deadline.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            // Polls in 20 ms slices so the deadline is checked regularly.
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            char c = 0;
            // A read of 0 at end of file also ends the loop, as when the program exited or never
            // started.
            if (::read(fd, &c, 1) != 1 || c == '\n') {
                break;
            }
            line.push_back(c);
        }
        return line;
    }

    pid_t pid_ = 0;
    std::string path_;
};

// A search over the port should list one device at address 3 and connect to it, after which the
// worker fills the hart and gateway blocks; the readiness wait allows up to 60 seconds of real
// time.
TEST(SerialPathThreads, ASearchFindsTheGatewayAndTheWorkerReadsIt) {
    GatewaySimProgram sim({"--address", "3"});
    ASSERT_FALSE(sim.portPath().empty());
    SerialWorld world;

    world.connection.Search(sim.portPath());

    ASSERT_EQ(world.ui.dialogs.size(), 1u);
    EXPECT_TRUE(world.ui.dialogs[0].sawDone);
    EXPECT_EQ(world.ui.dialogs[0].listLines, std::vector<std::string>{"地址：03    位号：KVX2208"});
    EXPECT_EQ(world.shared.currentPollAddress(), 3);
    ASSERT_TRUE(world.WaitForEvent(ConnectionReady(), std::chrono::seconds(60)));
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kTag, 8), "KVX2208");
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kValidDvNum, 1), 6u);
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kActuatorSupport, 1), 1u);
    ASSERT_TRUE(world.WaitForEvent(ValuesRefreshed(), std::chrono::seconds(10)));

    // The OK answer is queued before Disconnect so the prompt it meets is answered without a user.
    world.prompts.AnswerOkCancel(true);
    EXPECT_TRUE(world.connection.Disconnect());
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
    // The worker ends but the port itself stays open.
    EXPECT_TRUE(world.channel.port().isOpen());
    const std::vector<std::string> log = world.window.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "参数读取完成"), log.end());
}

// Disconnects while the initial read after Connect is still under way, then connects again over
// the same port.
TEST(SerialPathThreads, ADisconnectDuringTheInitialReadAndAConnectOverTheReopenedPort) {
    // Device revision 1 is expected back in deviceRevision, and with it the actuator support flag
    // reads 0.
    GatewaySimProgram sim({"--address", "9", "--device-revision", "1"});
    ASSERT_FALSE(sim.portPath().empty());
    SerialWorld world;
    world.connection.Connect(sim.portPath(), "9");
    world.prompts.AnswerOkCancel(true);

    // The stop takes effect within the transaction under way.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(world.connection.Disconnect());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // -1: no device address is current after the disconnect.
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
    world.window.ClearJournal();

    world.connection.Connect(sim.portPath(), "9");

    EXPECT_EQ(world.shared.currentPollAddress(), 9);
    ASSERT_TRUE(world.WaitForEvent(ConnectionReady(), std::chrono::seconds(60)));
    EXPECT_EQ(world.shared.deviceRevision.load(), 1);
    EXPECT_EQ(world.blocks.gateway.readUnsigned(gateway_offset::kActuatorSupport, 1), 0u);
}

}  // namespace
}  // namespace kvx::test
