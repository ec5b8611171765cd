// The kvx-gateway-sim program end to end, in real time: it prints its port,
// answers on it, keeps the link it was asked for and removes it on SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "tests/sim/sim_fixture.h"

extern char** environ;

namespace kvx::sim::test {
namespace {

// Reads from fd until `done` says so or a second has passed.
template <typename Done>
Bytes readUntil(int fd, Done done) {
    Bytes received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!done(received) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        std::uint8_t buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            received.insert(received.end(), buffer, buffer + n);
        }
    }
    return received;
}

// Ends the program should the test stop half-way.
struct Child {
    pid_t pid = 0;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(GatewaySimProgramThreads, ServesItsPortUntilTerminated) {
    const std::string link =
        (std::filesystem::temp_directory_path() / ("kvx-sim-" + std::to_string(::getpid())))
            .string();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = KVX_GATEWAY_SIM;
    std::string a0 = "--devices", a1 = "2", a2 = "--address", a3 = "6", a4 = "--hart-revision",
                a5 = "5", a6 = "--link";
    char* argv[] = {program.data(), a0.data(), a1.data(),
                    a2.data(),      a3.data(), a4.data(),
                    a5.data(),      a6.data(), const_cast<char*>(link.c_str()),
                    nullptr};
    Child child;
    ASSERT_EQ(posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    const Bytes printed = readUntil(
        out[0], [](const Bytes& b) { return std::find(b.begin(), b.end(), '\n') != b.end(); });
    const std::string path(printed.begin(), std::find(printed.begin(), printed.end(), '\n'));
    EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);

    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const Bytes request{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x07, 0x00, 0x00, 0x05};
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    const ParsedReply r = parseReply(readUntil(fd, [](const Bytes& b) {
        const ParsedReply p = parseReply(b);
        return p.found && p.checksumOk;
    }));
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(r.address, Bytes{7});
    EXPECT_EQ(r.data.size(), 12u);  // revision 5 identity
    ::close(fd);

    ::kill(child.pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    child.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    ::close(out[0]);
}

}  // namespace
}  // namespace kvx::sim::test
