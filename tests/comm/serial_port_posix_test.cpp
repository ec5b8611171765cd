/*
 * Tests the POSIX SerialPort from CreateSerialPort against pseudo-terminals, whose master side the
 * Pty helper holds as the far end of the line. The port tests open the slave by path and check
 * byte transparency both ways, reads that never block and never exceed kMaxRead, keyed writes,
 * exclusive opening, and the far end going away. OpenFailureTest builds files, a FIFO and
 * permission cases in a fresh temporary directory and checks the status and message of each failed
 * open, running the permission checks as an unprivileged child when the tests run as root.
 */
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <thread>
#include <utility>

#include "comm/modem_io.h"
#include "comm/serial_link_io.h"
#include "comm/serial_port.h"
#include "fake_modem.h"

namespace kvx {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Upper bound for every wait on bytes here, so a test that loses data fails after 2 s instead of
// hanging.
constexpr std::chrono::milliseconds kPatience = 2s;

// All 256 values, 0 through 255 in order, so any byte the terminal translates, drops or swallows
// shows up in the comparison.
Bytes AllByteValues() {
    Bytes bytes(256);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// The far end of the line: the master side of a fresh pseudo-terminal, as a
// simulated gateway holds it. The port under test opens the slave by path.
class Pty {
  public:
    // The master is non-blocking, so send and receive never hang on it; any failed step leaves
    // slavePath empty, which SetUp turns into a failure.
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return;
        }
        char name[128] = {};
        // The reentrant form writes the slave's name into the local buffer.
        if (ptsname_r(master_, name, sizeof name) == 0) {
            slavePath_ = name;
        }
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() { closeMaster(); }

    const std::string& slavePath() const { return slavePath_; }

    // Closing early simulates the far end going away; setting master_ to -1 makes the destructor's
    // close a no-op.
    void closeMaster() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

    void send(const Bytes& bytes) const {
        // A fatal assertion in a void helper ends only this call, not the test.
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Collects up to count bytes, waiting at most patience for them.
    Bytes receive(std::size_t count, std::chrono::milliseconds patience = kPatience) const {
        // Reads at most the bytes still missing so a longer burst stays queued; on the deadline it
        // returns fewer than count, which the caller's comparison then reports.
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd watch{master_, POLLIN, 0};
            // 10 ms poll slices keep the deadline checked.
            if (poll(&watch, 1, 10) <= 0) {
                continue;
            }
            std::uint8_t buffer[512];
            const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
            }
        }
        return got;
    }

  private:
    int master_ = -1;
    std::string slavePath_;
};

// Reads from the port until count bytes came or kPatience passed, recording
// the size of every non-empty read.
Bytes ReadFromPort(SerialPort& port, std::size_t count,
                   std::vector<std::size_t>* chunks = nullptr) {
    // The 1024-byte buffer is larger than kMaxRead, so the chunk sizes recorded show the port's
    // own cap; empty reads sleep 1 ms before trying again.
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::uint8_t buffer[1024];
        const std::size_t n = port.readAvailable(buffer, sizeof buffer);
        if (n == 0) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        if (chunks != nullptr) {
            chunks->push_back(n);
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

class PosixSerialPortTest : public ::testing::Test {
  protected:
    // Fails every port test at once when no pseudo-terminal could be made.
    void SetUp() override { ASSERT_FALSE(pty.slavePath().empty()) << "no pseudo-terminal"; }

    void openPort() {
        const PortOpenResult result = port->OpenComPort(pty.slavePath());
        ASSERT_TRUE(result.ok()) << result.message;
        ASSERT_TRUE(port->isOpen());
    }

    Pty pty;
    // Starts closed; each test opens it with openPort, which asserts on the result.
    std::unique_ptr<SerialPort> port = CreateSerialPort();
};

TEST_F(PosixSerialPortTest, PseudoTerminalOpensEveryTime) {
    // Only the first parity setting on a pseudo-terminal reports success; every
    // later open must still count it as configured.
    for (int round = 0; round < 3; ++round) {
        // Labels any failure with its round, since the first open differs from later ones.
        SCOPED_TRACE(round);
        openPort();
        port->close();
        EXPECT_FALSE(port->isOpen());
    }
    openPort();
    openPort();  // open while open: the port is closed and taken again
}

TEST_F(PosixSerialPortTest, CarriesEveryByteValueUnchangedBothWays) {
    openPort();
    const Bytes all = AllByteValues();

    // The write must report every byte taken and the far end must get them all in order.
    EXPECT_EQ(port->write(all.data(), all.size()), all.size());
    EXPECT_EQ(pty.receive(all.size()), all);

    pty.send(all);
    EXPECT_EQ(ReadFromPort(*port, all.size()), all);
    // Raw mode: nothing echoed back to the far end.
    EXPECT_TRUE(pty.receive(1, 50ms).empty());
}

TEST_F(PosixSerialPortTest, ReadReturnsAtOnceWhenNothingArrived) {
    openPort();
    std::uint8_t buffer[256];
    const auto start = std::chrono::steady_clock::now();
    // 100 empty reads in under 100 ms: each read returns without waiting for data.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(port->readAvailable(buffer, sizeof buffer), 0u);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
}

TEST_F(PosixSerialPortTest, ReadNeverHandsBackMoreThan255) {
    openPort();
    // A pattern that is not constant, so bytes out of order within a 256-byte run show up in the
    // comparison.
    Bytes sent(600);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<std::uint8_t>(i * 7);
    }
    pty.send(sent);
    std::this_thread::sleep_for(20ms);  // let the whole burst reach the port

    std::vector<std::size_t> chunks;
    EXPECT_EQ(ReadFromPort(*port, sent.size(), &chunks), sent);
    ASSERT_FALSE(chunks.empty());
    // With 600 bytes waiting at least one read fills to the cap, and none goes past it: the
    // largest chunk equals kMaxRead.
    EXPECT_EQ(*std::max_element(chunks.begin(), chunks.end()), SerialPort::kMaxRead);
}

TEST_F(PosixSerialPortTest, ReadHonoursASmallerBuffer) {
    openPort();
    pty.send(Bytes(10, 0x42));
    std::this_thread::sleep_for(20ms);
    std::uint8_t buffer[4];
    // Only an upper bound: how many of the 10 bytes have arrived after 20 ms is not pinned down.
    EXPECT_LE(port->readAvailable(buffer, sizeof buffer), sizeof buffer);
}

TEST_F(PosixSerialPortTest, KeyedWriteReachesTheLineWithoutModemLines) {
    openPort();
    test::Journal journal;
    test::FakeClock clock{journal};
    const Bytes frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82};

    // With the fake clock the time spent is exact, so the waits of this 10-byte keyed write must
    // add up to 2 + 112 ms, and the frame must reach the far end unchanged.
    EXPECT_EQ(ComWrite(*port, clock, frame.data(), frame.size()), frame.size());
    EXPECT_EQ(pty.receive(frame.size()), frame);
    EXPECT_EQ(clock.tickMs(), 2u + 112u);
    // A pseudo-terminal has no lines to fail: nothing for the log.
    EXPECT_FALSE(port->setRts(true));
    EXPECT_EQ(port->takeModemLineFailure(), "");
}

TEST_F(PosixSerialPortTest, LinkIoCarriesAFrameEachWayInRealTime) {
    openPort();
    SteadyClock clock;
    std::vector<std::string> logged;
    SerialLinkIo link{*port, clock, [&logged](const std::string& text) { logged.push_back(text); }};
    const Bytes request = {0x02, 0x80, 0x82};
    const Bytes reply = {0x06, 0x80, 0x00};

    const std::uint64_t start = link.tickMs();
    EXPECT_EQ(link.write(request.data(), request.size()), request.size());
    // The real clock gives only a lower bound: 2 ms plus the line time for three bytes, since
    // scheduling can add more.
    EXPECT_GE(link.tickMs() - start, 2u + LineTimeMs(request.size()));
    EXPECT_EQ(pty.receive(request.size()), request);

    pty.send(reply);
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (got.size() < reply.size() && std::chrono::steady_clock::now() < deadline) {
        std::uint8_t chunk[LinkIo::kChunkSize];
        const std::size_t n = link.readAvailable(chunk);
        got.insert(got.end(), chunk, chunk + n);
        link.delayMs(1);
    }
    EXPECT_EQ(got, reply);
    // A write over a pseudo-terminal must raise no keying failure for the log.
    EXPECT_TRUE(logged.empty());
}

TEST_F(PosixSerialPortTest, FarEndClosingLeavesNothingToReadAndNothingWritten) {
    openPort();
    // With the master closed, read and write on the slave both report 0 bytes rather than
    // blocking.
    pty.closeMaster();
    std::uint8_t buffer[16] = {1, 2, 3};

    EXPECT_EQ(port->readAvailable(buffer, sizeof buffer), 0u);
    EXPECT_EQ(port->write(buffer, sizeof buffer), 0u);
}

TEST_F(PosixSerialPortTest, SecondToolFindsThePortTakenUntilItIsClosed) {
    openPort();
    // A second port object on the same path is refused while the first holds it, and succeeds once
    // the first is closed.
    std::unique_ptr<SerialPort> other = CreateSerialPort();

    const PortOpenResult refused = other->OpenComPort(pty.slavePath());
    EXPECT_EQ(refused.status, PortOpenStatus::MissingOrBusy);
    EXPECT_EQ(refused.message, pty.slavePath() +
                                   " 正被另一个程序使用（新插入的USB调制解调器常被 ModemManager "
                                   "探测片刻）：请关闭该程序或稍后重试");
    EXPECT_FALSE(other->isOpen());

    port->close();
    EXPECT_TRUE(other->OpenComPort(pty.slavePath()).ok());
}

TEST_F(PosixSerialPortTest, OpeningAnotherPortReleasesTheFirst) {
    openPort();
    Pty second;
    // Opening a second path with the same object must release the first, so another object can
    // take it.
    ASSERT_TRUE(port->OpenComPort(second.slavePath()).ok());

    std::unique_ptr<SerialPort> other = CreateSerialPort();
    EXPECT_TRUE(other->OpenComPort(pty.slavePath()).ok());
}

TEST_F(PosixSerialPortTest, ExclusiveModeKeepsOutProgramsWithoutTheLock) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "exclusive mode does not apply to root";
    }
    openPort();
    // A plain open that does not go through the port must be refused while the port holds the line
    // in exclusive mode.
    const int intruder = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_LT(intruder, 0);
    if (intruder >= 0) {
        ::close(intruder);
    }
}

// Never opened: every operation returns its failure value.
TEST(PosixSerialPort, ClosedPortReadsAndWritesNothing) {
    std::unique_ptr<SerialPort> port = CreateSerialPort();
    std::uint8_t buffer[8] = {};

    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->write(buffer, sizeof buffer), 0u);
    EXPECT_EQ(port->readAvailable(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(port->setRts(true));
    EXPECT_FALSE(port->setDtr(true));
}

// A bare name gets /dev/ in front; absolute paths are kept as given.
TEST(DevicePathForPort, LooksUpBareNamesInDev) {
    EXPECT_EQ(DevicePathForPort("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(DevicePathForPort("/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(DevicePathForPort("/dev/serial/by-id/usb-modem"), "/dev/serial/by-id/usb-modem");
}

class OpenFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so `pattern` holds the created directory's name
        // afterwards.
        char pattern[] = "/tmp/kvx-comm-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // Removes every file any test here may create; std::remove on a missing one just fails,
        // and rmdir succeeds only once the directory is empty.
        std::remove((dir + "/file").c_str());
        std::remove((dir + "/fifo").c_str());
        std::remove((dir + "/closed").c_str());
        rmdir(dir.c_str());
    }

    std::string dir;
    std::unique_ptr<SerialPort> port = CreateSerialPort();
};

TEST_F(OpenFailureTest, MissingPortNamesItselfInTheText) {
    struct Case {
        std::string name;
    };
    // An absolute missing path, a bare name and the empty name all give MissingOrBusy, and the
    // message repeats the name as given, not a /dev path.
    const Case cases[] = {{dir + "/no-such-port"}, {"kvx-no-such-port"}, {""}};
    for (const Case& c : cases) {
        const PortOpenResult result = port->OpenComPort(c.name);
        EXPECT_EQ(result.status, PortOpenStatus::MissingOrBusy) << c.name;
        EXPECT_EQ(result.message, c.name + "不存在或已被占用！");
        EXPECT_FALSE(port->isOpen());
    }
}

TEST_F(OpenFailureTest, FilesThatAreNoDevicesAreNotPortsAndStayUntouched) {
    const std::string file = dir + "/file";
    // A regular file holding four bytes: after the failed open its size must still be 4, so the
    // open neither truncated nor wrote to it.
    FILE* handle = std::fopen(file.c_str(), "w");
    ASSERT_NE(handle, nullptr);
    std::fputs("keep", handle);
    std::fclose(handle);
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    for (const std::string& path : {file, fifo}) {
        const PortOpenResult result = port->OpenComPort(path);
        EXPECT_EQ(result.status, PortOpenStatus::MissingOrBusy) << path;
        EXPECT_EQ(result.message, path + " 不是串口！");
        EXPECT_FALSE(port->isOpen());
    }
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4);
}

// The reasons a user can act on; root opens any port, so permission is
// checked on the reason's words alone.
TEST(PortNotOpenedTest, EachCauseHasItsOwnWords) {
    const std::string port = "/dev/ttyUSB0";
    EXPECT_EQ(PortNotOpened(port, EACCES).message,
              "没有权限打开 /dev/ttyUSB0：请将用户加入 dialout 组（sudo usermod -aG dialout "
              "$USER）后重新登录");
    EXPECT_EQ(PortNotOpened(port, EPERM).message, PortNotOpened(port, EACCES).message);
    EXPECT_NE(PortNotOpened(port, EBUSY).message.find("正被另一个程序使用"), std::string::npos);
    EXPECT_EQ(PortNotOpened(port, ENOENT).message, "/dev/ttyUSB0不存在或已被占用！");
    EXPECT_EQ(PortNotOpened(port, EACCES).status, PortOpenStatus::MissingOrBusy);
}

// What the port list marks, judged as an ordinary user (root may open any
// port, so under root a child takes the identity of "nobody" first): a port
// whose permissions keep this user out, as the dialout group's ports keep out
// a user outside it, and a port that is not there; none is opened.
TEST_F(OpenFailureTest, PortPermissionNamesWhyThisUserCannotOpenAPort) {
    // The directory must be searchable by others so the unprivileged child can reach the files
    // inside.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const std::string open = dir + "/file";
    const std::string closed = dir + "/closed";
    // 0666 lets anyone open the file; 0600 lets only its owner.
    for (const auto& [path, mode] : {std::pair{open, 0666}, std::pair{closed, 0600}}) {
        std::fclose(std::fopen(path.c_str(), "w"));
        ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
    }
    const std::string missing = dir + "/ttyUSB9";
    // Each mismatch sets a bit of the result.
    const auto mismatches = [&] {
        // Bit 1: the open file was refused; bit 2: the closed file was not reported as a
        // permission denial; bit 4: the missing file was not reported as missing. A result of 6
        // would mean only the first case held.
        return (PortPermission(open).ok() ? 0 : 1) |
               (PortPermission(closed).message == PortNotOpened(closed, EACCES).message ? 0 : 2) |
               (PortPermission(missing).message == PortNotOpened(missing, ENOENT).message ? 0 : 4);
    };
    // Not root: the check runs in this process.
    if (geteuid() != 0) {
        EXPECT_EQ(mismatches(), 0);
        return;
    }
    constexpr uid_t kNobody = 65534;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child answers through its exit status: the mismatch bits, at most 7, or 8 when it could
    // not drop its identity, so the two never collide.
    if (child == 0) {
        // Groups are cleared and the group changed before the user, since after setuid the process
        // could no longer change them.
        const bool dropped =
            setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
        // _exit skips the atexit handlers and static destructors that the child shares with the
        // test process.
        _exit(dropped ? mismatches() : 8);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A crash or a signal in the child fails here instead of being read as exit status 0.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(OpenFailureTest, DeviceThatIsNoSerialLineRefusesTheSettings) {
    // /dev/null opens but is no terminal, so the line settings are refused and the port is left
    // closed.
    const PortOpenResult result = port->OpenComPort("/dev/null");
    EXPECT_EQ(result.status, PortOpenStatus::SettingsRefused);
    EXPECT_EQ(result.message, "设置端口状态发生错误！");
    EXPECT_FALSE(port->isOpen());
}

}  // namespace
}  // namespace kvx
