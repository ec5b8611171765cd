// The start-up read sends exactly these requests, in this order: every extra
// transaction costs the technician about half a second at each connection.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "comm/comm_worker.h"
#include "tests/comm/gateway_world.h"

namespace kvx::test {
namespace {

// One request: the command and its data bytes.
struct Request {
    std::uint8_t command;
    std::vector<std::uint8_t> data;

    friend bool operator==(const Request&, const Request&) = default;
};

void PrintTo(const Request& r, std::ostream* out) {
    *out << "command " << static_cast<int>(r.command) << " [";
    for (std::uint8_t b : r.data) {
        *out << ' ' << static_cast<int>(b);
    }
    *out << " ]";
}

// The gateway's parameter indexes read by one device-specific read: the
// Modbus settings, and device variable n's limits, span, default unit,
// register and scaling.
const std::vector<std::uint8_t> kModbusSettings = {0x03, 0x50, 0x00, 0x01, 0x02, 0x05, 0x04, 0x06,
                                                   0x29, 0x28, 0x2A, 0x15, 0x08, 0x51, 0x07};
std::vector<std::uint8_t> DeviceVariable(std::uint8_t n) {
    const auto first = static_cast<std::uint8_t>(0x64 + 3 * n);
    return {first,
            static_cast<std::uint8_t>(first + 1),
            static_cast<std::uint8_t>(first + 2),
            static_cast<std::uint8_t>(0x0F + n),
            static_cast<std::uint8_t>(0x3A + n),
            static_cast<std::uint8_t>(0x76 + n)};
}

// What every start-up begins with: the key parameters (mapping of PV, the six
// device variables' classes), then the device information and the PV
// configuration; tag, descriptor, date and identity came with the scan.
std::vector<Request> KeyAndUniversal() {
    return {{50, {}}, {9, {0, 1, 2, 3, 4, 5}}, {12, {}}, {20, {}}, {16, {}}, {15, {}}};
}

std::vector<Request> StartUpRequests(std::uint8_t revision, std::uint8_t validVariables) {
    const std::uint8_t readParams = revision >= 2 ? 190 : 129;
    std::vector<Request> requests = KeyAndUniversal();
    requests.push_back({readParams, kModbusSettings});
    for (int n = validVariables - 1; n >= 0; --n) {
        requests.push_back({readParams, DeviceVariable(static_cast<std::uint8_t>(n))});
    }
    if (revision >= 2) {
        requests.push_back({190, {230}});  // actuator support
    }
    return requests;
}

struct StartUpCase {
    std::uint8_t revision;
    std::uint8_t validVariables;
};

class StartUpRead : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpRead, SendsExactlyTheRequestsItNeeds) {
    const StartUpCase c = GetParam();
    GatewayWorld world;
    world.AddGateway(3, c.revision, c.validVariables);
    world.Identify(3);
    world.ClearRecords();
    CommWorker worker(world.context, world.link, ShortSleep);

    ASSERT_TRUE(worker.StartUp());

    std::vector<Request> sent;
    for (const WireFrame& frame : world.link.sentFrames()) {
        sent.push_back({CommandOf(frame).value_or(0), DataOf(frame)});
    }
    EXPECT_EQ(sent, StartUpRequests(c.revision, c.validVariables));
    EXPECT_TRUE(world.link.errors().empty());
    EXPECT_EQ(world.blocks.hart.readUnsigned(hart_offset::kBlockComplete, 1), 1u);
}

INSTANTIATE_TEST_SUITE_P(Gateways, StartUpRead,
                         ::testing::Values(StartUpCase{2, 1}, StartUpCase{2, 6},
                                           StartUpCase{1, 3}));

}  // namespace
}  // namespace kvx::test
