// The pseudo-terminal transport, in real time: a port is opened, used, closed
// and opened again, as the tool does across connects.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "sim/demo_gateway.h"
#include "sim/pty_server.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

// Reads until a whole reply to command 0 has come or a second has passed.
Bytes readReply(int fd) {
    Bytes received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            std::uint8_t buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                received.insert(received.end(), buffer, buffer + n);
            }
        }
        const ParsedReply r = parseReply(received);
        if (r.found && r.checksumOk) {
            break;
        }
    }
    return received;
}

// Command 0 to poll address 3.
const Bytes kIdentify{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x03, 0x00, 0x00, 0x01};

// Each test: a gateway at poll address 3 served on a pseudo-terminal.
class PtyServerThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        DeviceSetup setup;
        setup.pollAddress = 3;
        loop.addDevice(setup);
        std::string error;
        ASSERT_TRUE(server.open(error)) << error;
        ASSERT_FALSE(server.portPath().empty());
        server.start();
    }

    Loop loop;
    PtyServer server{loop};
};

TEST_F(PtyServerThreads, AnswersAcrossACloseAndReopenOfThePort) {
    for (int round = 0; round < 2; ++round) {
        const int fd = ::open(server.portPath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, kIdentify.data(), kIdentify.size()),
                  static_cast<ssize_t>(kIdentify.size()));
        const ParsedReply r = parseReply(readReply(fd));
        EXPECT_TRUE(r.checksumOk) << "round " << round;
        EXPECT_EQ(r.address, Bytes{3});
        EXPECT_EQ(r.data.size(), 22u);
        ::close(fd);
    }
    server.stop();
}

// A fault injected from another thread while the server runs spoils the next
// reply only.
TEST_F(PtyServerThreads, FaultsInjectedWhileServingSpoilTheNextReply) {
    const int fd = ::open(server.portPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);

    server.withLoop([](Loop& served) { served.deviceAt(3)->faults().inject(Fault::BadChecksum); });
    for (const bool spoiled : {true, false}) {
        ASSERT_EQ(::write(fd, kIdentify.data(), kIdentify.size()),
                  static_cast<ssize_t>(kIdentify.size()));
        const ParsedReply r = parseReply(readReply(fd));
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.checksumOk, !spoiled);
    }
    std::uint32_t left = 1;
    server.withLoop(
        [&](Loop& served) { left = served.deviceAt(3)->faults().remaining(Fault::BadChecksum); });
    EXPECT_EQ(left, 0u);
    ::close(fd);
    server.stop();
}

// Command 1 to the demo gateway's long address: its PV's unit and value.
Bytes primaryVariableOf(const DemoGateway& demo) {
    const int fd = ::open(demo.portPath().c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    if (fd < 0) {
        return {};
    }
    Bytes request{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x26, 0xA1, 0x2B, 0x00, 0x01, 0x01, 0x00};
    std::uint8_t checksum = 0;
    for (std::size_t i = 5; i < request.size(); ++i) {
        checksum ^= request[i];
    }
    request.push_back(checksum);
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    const ParsedReply r = parseReply(readReply(fd));
    ::close(fd);
    return r.data;
}

// The front ends' demo gateway, with the built-in instrument or one of its own.
TEST(DemoGatewayThreads, ServesTheInstrumentItIsGiven) {
    DemoGateway plain;
    std::string error;
    ASSERT_TRUE(plain.Start(error)) << error;
    const Bytes pv = primaryVariableOf(plain);
    ASSERT_EQ(pv.size(), 5u);
    EXPECT_NEAR(floatAt(pv, 1), 50.0f, 30.0f);

    InstrumentSetup elsewhere;
    elsewhere.settings.address = 5;
    DemoGateway unheard(elsewhere);
    ASSERT_TRUE(unheard.Start(error)) << error;
    EXPECT_EQ(primaryVariableOf(unheard), (Bytes{12, 0x7F, 0xA0, 0x00, 0x00}));
}

}  // namespace
}  // namespace kvx::sim::test
