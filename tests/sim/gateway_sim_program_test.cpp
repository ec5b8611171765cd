// The kvx-gateway-sim program end to end, in real time: it prints its port,
// answers on it (as gateways or from a trace) with the faults it was asked
// for, keeps the link it was asked for and removes it on SIGTERM; a trace it
// cannot use stops it before any port.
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
#include <fstream>
#include <string>
#include <vector>

#include "sim/instrument_map.h"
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

std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))).string();
}

// Starts the program with its standard output, and error if given, into
// those descriptors; 0 when it could not start.
pid_t startSim(std::vector<std::string> args, int out, int err = -1) {
    args.insert(args.begin(), KVX_GATEWAY_SIM);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    if (err >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    }
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : 0;
}

// The first line the program prints: its port.
std::string portPrinted(int out) {
    const Bytes printed = readUntil(
        out, [](const Bytes& b) { return std::find(b.begin(), b.end(), '\n') != b.end(); });
    return std::string(printed.begin(), std::find(printed.begin(), printed.end(), '\n'));
}

// Everything in a pipe whose writer has exited.
std::string drained(int fd) {
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

void writeRequest(int fd, const Bytes& request) {
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
}

// The next whole reply, or what came within a second.
ParsedReply readReply(int fd) {
    return parseReply(readUntil(fd, [](const Bytes& b) {
        const ParsedReply p = parseReply(b);
        return p.found && p.checksumOk;
    }));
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
    const std::string link = tempPath("kvx-sim-");
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    Child child;
    child.pid = startSim(
        {"--devices", "2", "--address", "6", "--hart-revision", "5", "--link", link}, out[1]);
    ASSERT_GT(child.pid, 0);
    ::close(out[1]);

    const std::string path = portPrinted(out[0]);
    EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);

    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    writeRequest(fd, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x07, 0x00, 0x00, 0x05});
    const ParsedReply r = readReply(fd);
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

TEST(GatewaySimProgramThreads, AnswersFromATrace) {
    const std::string trace = tempPath("kvx-replay-");
    std::ofstream(trace) << "# trace\n"
                            "0 > ok FF FF FF FF FF 02 80 00 00 82 ; 0\n"
                            "95 < ok 06 80 00 02 00 00 84 ; ok\n";
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    Child child;
    child.pid = startSim({"--replay", trace}, out[1]);
    ASSERT_GT(child.pid, 0);
    ::close(out[1]);

    const int fd = ::open(portPrinted(out[0]).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const Bytes expected{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x80, 0x00, 0x02, 0x00, 0x00, 0x84};
    for (int round = 0; round < 2; ++round) {
        writeRequest(fd, {0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82});
        EXPECT_EQ(readUntil(fd, [&](const Bytes& b) { return b.size() >= expected.size(); }),
                  expected)
            << "round " << round;
    }
    ::close(fd);
    ::close(out[0]);
    std::filesystem::remove(trace);
}

TEST(GatewaySimProgramThreads, SpoilsTheRepliesItsFaultOptionsName) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    Child child;
    child.pid = startSim({"--busy-every", "2"}, out[1]);
    ASSERT_GT(child.pid, 0);
    ::close(out[1]);

    const int fd = ::open(portPrinted(out[0]).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    for (const std::uint8_t code : {0, 32}) {
        writeRequest(fd, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x02});
        EXPECT_EQ(readReply(fd).code, code);
    }
    ::close(fd);
    ::close(out[0]);
}

// The instrument options reach the gateway served: one whose instrument
// answers at another slave address has no PV (HART's NaN), and its output
// stands at the alarm current.
TEST(GatewaySimProgramThreads, ServesTheInstrumentItsOptionsDescribe) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    Child child;
    child.pid = startSim({"--instrument-address", "5", "--instrument-order", "2301"}, out[1]);
    ASSERT_GT(child.pid, 0);
    ::close(out[1]);
    const int fd = ::open(portPrinted(out[0]).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // The long address of the first gateway: manufacturer 0xE6 & 0x3F, type 0xA1, id 0x2B0001.
    for (const std::uint8_t command : {1, 2}) {
        Bytes request{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x26, 0xA1, 0x2B, 0x00, 0x01, command, 0};
        std::uint8_t checksum = 0;
        for (std::size_t i = 5; i < request.size(); ++i) {
            checksum ^= request[i];
        }
        request.push_back(checksum);
        writeRequest(fd, request);
        const ParsedReply r = readReply(fd);
        ASSERT_TRUE(r.checksumOk) << int(command);
        EXPECT_EQ(r.status & 0x90, 0x90) << "device malfunction, more status available";
        if (command == 1) {
            EXPECT_EQ(r.data, (Bytes{12, 0x7F, 0xA0, 0x00, 0x00}));
        } else {
            EXPECT_FLOAT_EQ(floatAt(r.data, 0), 21.0f);
        }
    }
    ::close(fd);
    ::close(out[0]);
}

// Exits 2 with the reason, and no port printed.
TEST(GatewaySimProgram, RefusesATraceOrMapItCannotUseBeforeOpeningAPort) {
    const std::string trace = tempPath("kvx-bad-replay-");
    std::ofstream(trace) << "# trace\n0 > ok FF FF 02 80 00 00 82\n7 > ok FF FF 02 8\n";
    const std::string map = tempPath("kvx-bad-map-");
    std::ofstream(map) << "holding 0 float 1.5\nholding 2 float\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case kCases[] = {
        {{"--replay", trace}, trace + ":3: bad byte '8'"},
        {{"--replay", trace + ".missing"}, trace + ".missing: No such file"},
        {{"--replay", trace, "--devices", "2"}, "--replay cannot be combined with --devices"},
        {{"--instrument-map", map}, map + ":2: 'float' takes one value, not 0"},
        {{"--instrument-map", map + ".missing"}, map + ".missing: No such file"},
        {{"--instrument-order", "3012"}, "bad value for --instrument-order: 3012"},
    };
    for (const Case& c : kCases) {
        int out[2];
        int err[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
        const pid_t pid = startSim(c.args, out[1], err[1]);
        ASSERT_GT(pid, 0);
        ::close(out[1]);
        ::close(err[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.says;
        const std::string said = drained(err[0]);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(drained(out[0]), "");
        ::close(out[0]);
        ::close(err[0]);
    }
    std::filesystem::remove(trace);
    std::filesystem::remove(map);
}

// The built-in map, in the format a map file takes, for a start of one's own.
TEST(GatewaySimProgram, PrintsItsBuiltInInstrumentMap) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = startSim({"--print-instrument-map"}, out[1]);
    ASSERT_GT(pid, 0);
    ::close(out[1]);
    const std::string printed = drained(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(printed, kDefaultInstrumentMapText);
    ::close(out[0]);
}

}  // namespace
}  // namespace kvx::sim::test
