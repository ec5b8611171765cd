// The instrument behind the gateway as the source of its values: the gateway
// polls it with its own Modbus settings, so a wrong address, line or byte
// order shows on the HART side as it would in the field. All on the virtual
// clock, through the wire.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>

#include "sim/instrument.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

constexpr std::uint8_t kReadParameters = 190;
constexpr std::uint8_t kWriteParameter = 191;
constexpr std::uint8_t kSendTest = 193;
constexpr std::uint8_t kTestResult = 194;

// Device status bits.
constexpr std::uint8_t kMalfunction = 0x80;
constexpr std::uint8_t kMoreStatus = 0x10;
constexpr std::uint8_t kSaturated = 0x04;

constexpr std::uint8_t kGood = 0xC0;
constexpr std::uint8_t kBad = 0x00;

InstrumentMap mapOf(const std::string& text) {
    MapError error;
    const auto map = parseInstrumentMap(text, error);
    EXPECT_TRUE(map) << error.line << ": " << error.reason;
    return map.value_or(InstrumentMap{});
}

std::uint32_t bitsAt(const Bytes& data, std::size_t offset) {
    return std::uint32_t{data[offset]} << 24 | std::uint32_t{data[offset + 1]} << 16 |
           std::uint32_t{data[offset + 2]} << 8 | data[offset + 3];
}

class InstrumentFixture : public SimFixture {
  protected:
    Device& gatewayWith(const InstrumentSetup& instrument, std::uint8_t pollAddress = 0) {
        DeviceSetup setup;
        setup.pollAddress = pollAddress;
        setup.instrument = instrument;
        Device* device = loop.addDevice(setup);
        EXPECT_NE(device, nullptr);
        return *device;
    }

    // Device variable n by command 9: its value's bits and its status.
    struct Variable {
        std::uint32_t bits = 0;
        std::uint8_t status = 0xEE;
        std::uint8_t deviceStatus = 0;
    };
    Variable variable(const Device& device, std::uint8_t n) {
        const ParsedReply r = ask(device, 9, {n});
        EXPECT_EQ(r.data.size(), 13u);  // status, one variable, time stamp
        if (r.data.size() < 13) {
            return {};
        }
        return {bitsAt(r.data, 4), r.data[8], r.status};
    }
    float value(const Device& device, std::uint8_t n) {
        return std::bit_cast<float>(variable(device, n).bits);
    }
    // The loop current by command 2, and the status it came with.
    float current(const Device& device, std::uint8_t* status = nullptr) {
        const ParsedReply r = ask(device, 2);
        if (status != nullptr) {
            *status = r.status;
        }
        return floatAt(r.data, 0);
    }
    std::uint8_t write(const Device& device, const Bytes& request) {
        return ask(device, kWriteParameter, request).code;
    }
    // A pass-through test and its result: selector, status, value bytes.
    Bytes test(const Device& device, const Bytes& send, std::uint8_t selector) {
        EXPECT_EQ(ask(device, kSendTest, send).code, 0);
        return ask(device, kTestResult, {selector}).data;
    }
};

// The built-in readings: base + swing · sin(2π t / period), the valve at 50 %.
float builtInReading(int n, std::uint64_t atMs) {
    struct Profile {
        float base;
        float swing;
        double periodS;
    };
    constexpr Profile kProfiles[] = {{50, 30, 120}, {50, 0, 1},     {25, 5, 300},
                                     {12, 3, 90},   {24, 0.2f, 60}, {12, 4, 45}};
    const Profile& p = kProfiles[n];
    const double phase = 2 * std::numbers::pi * static_cast<double>(atMs) / (p.periodS * 1000);
    return static_cast<float>(p.base + p.swing * std::sin(phase));
}

using Instruments = InstrumentFixture;

TEST_F(Instruments, BuiltInInstrumentMatchesTheGatewaysFactorySettings) {
    Device& device = addGateway();
    const InstrumentSettings& instrument = device.state().modbus.instrument;
    EXPECT_EQ(instrument.address, 1);
    EXPECT_EQ(instrument.serial, (SerialSettings{9600, Parity::None, 1}));
    EXPECT_EQ(instrument.byteOrder, 0);
    // The gateway's factory Modbus settings: 9600 (code 3), none, 1 stop bit,
    // float 0 1 2 3, slave 1, variables with function 3.
    const ParsedReply r = ask(device, kReadParameters, {0, 1, 2, 5, 80, 7});
    EXPECT_EQ(r.data, (Bytes{0, 3, 1, 0, 2, 1, 5, 0, 80, 1, 7, 3}));

    for (std::uint8_t n = 0; n < 6; ++n) {
        nowMs += 7'000 * n;
        const std::uint64_t at = nowMs;
        const Variable v = variable(device, n);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(v.bits), builtInReading(n, at)) << int(n);
        EXPECT_EQ(v.status, kGood);
        EXPECT_EQ(v.deviceStatus & (kMalfunction | kMoreStatus), 0);
    }
    // The output follows the PV's percent of range.
    const ParsedReply output = ask(device, 2);
    EXPECT_NEAR(floatAt(output.data, 0), 4 + 16 * floatAt(output.data, 4) / 100, 1e-4);
}

TEST_F(Instruments, ReadingsMoveWithTheClockAndRepeatExactly) {
    Device& first = addGateway(0);
    Loop other;
    InProcessEndpoint otherWire{other};
    other.addDevice(DeviceSetup{});
    const std::uint64_t start = nowMs;
    const float then = value(first, 0);
    nowMs += 30'000;
    EXPECT_NE(value(first, 0), then);

    // Another gateway asked at the same virtual time reads the same bytes.
    const Bytes request = longFrame(first, 9, {0});
    otherWire.masterWrite(request.data(), request.size(), start);
    Bytes received(256);
    received.resize(otherWire.readArrived(received.data(), received.size(), start + 2000));
    EXPECT_EQ(std::bit_cast<float>(bitsAt(parseReply(received).data, 4)), then);
}

struct Mismatch {
    const char* what;
    Bytes wrong;  // the gateway's parameter written, by index and value
    Bytes right;
};

class MismatchedLines : public InstrumentFixture, public ::testing::WithParamInterface<Mismatch> {};

// The instrument hears noise, or a request for another slave: it says nothing.
TEST_P(MismatchedLines, GatewayHearsNothingAndItsVariablesGoBad) {
    Device& device = addGateway();
    const std::uint64_t writtenAt = nowMs;
    ASSERT_EQ(write(device, GetParam().wrong), 0);

    // Bad, holding the reading taken as the write arrived, however long it waits.
    const ParsedReply all = ask(device, 9, {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(all.data.size(), 53u);
    for (std::size_t n = 0; n < 6; ++n) {
        EXPECT_EQ(all.data[1 + 8 * n + 7], kBad) << n;
    }
    EXPECT_EQ(all.status & (kMalfunction | kMoreStatus), kMalfunction | kMoreStatus);
    nowMs += 45'000;
    EXPECT_FLOAT_EQ(value(device, 0), builtInReading(0, writtenAt));
    // The output goes to the high alarm current, and the saturation bit stays off.
    std::uint8_t status = 0;
    EXPECT_FLOAT_EQ(current(device, &status), 21.0f);
    EXPECT_EQ(status & kSaturated, 0);

    // Every Modbus test times out (status 4) and reaches nothing.
    EXPECT_EQ(test(device, {3, 0x00, 0x00, 16}, 16), (Bytes{16, 4, 0, 0, 0, 0}));
    EXPECT_EQ(test(device, {1, 0x00, 0x00, 8}, 31), (Bytes{31, 4, 0, 0, 0, 0}));
    EXPECT_EQ(test(device, {2, 0x00, 0x00, 8}, 31), (Bytes{31, 4, 0, 0, 0, 0}));
    EXPECT_EQ(test(device, {5, 0x00, 0x03, 0xFF, 0x00}, 32), (Bytes{32, 4}));
    EXPECT_EQ(test(device, {16, 0x00, 0x64, 6, 0, 0, 0x12, 0x34}, 32), (Bytes{32, 4}));
    EXPECT_FALSE(device.state().modbus.image.coils[3]);
    EXPECT_EQ(device.state().modbus.image.holding[100], 0);

    // Put right, the gateway hears the instrument again.
    ASSERT_EQ(write(device, GetParam().right), 0);
    const Variable v = variable(device, 0);
    EXPECT_EQ(v.status, kGood);
    EXPECT_EQ(v.deviceStatus & (kMalfunction | kMoreStatus), 0);
    EXPECT_EQ(test(device, {1, 0x00, 0x00, 8}, 31), (Bytes{31, 0, 0x05, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Settings, MismatchedLines,
                         ::testing::Values(Mismatch{"slave address 2", {80, 2}, {80, 1}},
                                           Mismatch{"19200 baud", {0, 4}, {0, 3}},
                                           Mismatch{"35700 baud", {0, 5}, {0, 3}},
                                           Mismatch{"odd parity", {1, 1}, {1, 0}},
                                           Mismatch{"even parity", {1, 2}, {1, 0}},
                                           Mismatch{"2 stop bits", {2, 2}, {2, 1}}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             for (char& c : name) {
                                 c = c == ' ' ? '_' : c;
                             }
                             return name;
                         });

TEST_F(Instruments, NothingHeardFromTheStartIsNotANumber) {
    InstrumentSetup setup;
    setup.settings.address = 17;
    setup.settings.serial = {19200, Parity::Even, 1};
    Device& device = gatewayWith(setup);
    const Variable v = variable(device, 0);
    EXPECT_EQ(v.bits, 0x7FA00000u);  // HART's NaN: no reading was ever had
    EXPECT_EQ(v.status, kBad);
    EXPECT_EQ(ask(device, 1).data, (Bytes{12, 0x7F, 0xA0, 0x00, 0x00}));

    // Address, baud rate and parity set to the instrument's, one at a time:
    // only all three together are heard.
    for (const Bytes& setting : {Bytes{80, 17}, Bytes{0, 4}}) {
        ASSERT_EQ(write(device, setting), 0);
        EXPECT_EQ(variable(device, 0).status, kBad);
        EXPECT_EQ(test(device, {1, 0x00, 0x00, 8}, 31)[1], 4);
    }
    ASSERT_EQ(write(device, {1, 2}), 0);
    const std::uint64_t at = nowMs;
    const Variable heard = variable(device, 0);
    EXPECT_EQ(heard.status, kGood);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(heard.bits), builtInReading(0, at));
}

TEST_F(Instruments, AlarmCurrentFollowsTheAlarmSelection) {
    Device& device = addGateway();
    ASSERT_EQ(ask(device, 100, {1}).code, 0);  // low alarm
    ASSERT_EQ(write(device, {80, 9}), 0);
    EXPECT_FLOAT_EQ(current(device), 3.6f);
    // A fixed current and multidrop still win over the alarm.
    ASSERT_EQ(ask(device, 40, floatBytes(12.0f)).code, 0);
    EXPECT_FLOAT_EQ(current(device), 12.0f);
}

TEST_F(Instruments, PvZeroIsRefusedWhileThereIsNoReading) {
    Device& device = addGateway();
    ASSERT_EQ(write(device, {2, 2}), 0);
    EXPECT_EQ(ask(device, 43).code, 6);
    EXPECT_EQ(device.state().zeroOffset[0], 0.0f);
    ASSERT_EQ(write(device, {2, 1}), 0);
    EXPECT_EQ(ask(device, 43).code, 0);
}

// One float, 50.0635986328125 (0x42484120), at holding registers 0 and 1; the
// registers' bytes and the gateway's reading worked out by hand. The PV is
// device variable 0, ranged 0..100.
struct OrderCase {
    std::uint8_t instrumentOrder;  // 0 "0123", 1 "3210", 2 "1032", 3 "2301"
    std::uint8_t gatewayFormat;
    Bytes registers;        // as "Unsigned Long 0 1 2 3" reads them
    std::uint32_t decoded;  // the float the gateway makes of them
    float currentMa;
    bool saturated;
};

class ByteOrders : public InstrumentFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ByteOrders, GatewayDecodesWhatItsFloatFormatSaysAndTheOutputFollows) {
    const OrderCase& c = GetParam();
    InstrumentSetup setup;
    setup.settings.byteOrder = c.instrumentOrder;
    setup.map = mapOf("holding 0 float 50.0635986328125\n");
    Device& device = gatewayWith(setup);
    ASSERT_EQ(write(device, {5, c.gatewayFormat}), 0);

    Bytes raw{12, 0};
    raw.insert(raw.end(), c.registers.begin(), c.registers.end());
    EXPECT_EQ(test(device, {3, 0x00, 0x00, 12}, 12), raw);
    const Variable v = variable(device, 0);
    EXPECT_EQ(v.bits, c.decoded) << std::hex << v.bits;
    EXPECT_EQ(v.status, kGood);
    EXPECT_EQ(v.deviceStatus & kMalfunction, 0);
    std::uint8_t status = 0;
    EXPECT_NEAR(current(device, &status), c.currentMa, 1e-4);
    EXPECT_EQ(status & kSaturated, c.saturated ? kSaturated : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteOrders,
    ::testing::Values(
        // The instrument in 0 1 2 3, the gateway in each format.
        OrderCase{0, 0, {0x42, 0x48, 0x41, 0x20}, 0x42484120, 12.010176f, false},
        OrderCase{0, 1, {0x42, 0x48, 0x41, 0x20}, 0x20414842, 4.0f, false},        // 1.64e-19
        OrderCase{0, 2, {0x42, 0x48, 0x41, 0x20}, 0x48422041, 20.5f, true},        // 198785.02
        OrderCase{0, 3, {0x42, 0x48, 0x41, 0x20}, 0x41204248, 5.6025891f, false},  // 10.016182
        // The gateway in 0 1 2 3, the instrument in each other order.
        OrderCase{1, 0, {0x20, 0x41, 0x48, 0x42}, 0x20414842, 4.0f, false},
        OrderCase{2, 0, {0x48, 0x42, 0x20, 0x41}, 0x48422041, 20.5f, true},
        OrderCase{3, 0, {0x41, 0x20, 0x42, 0x48}, 0x41204248, 5.6025891f, false},
        // Both in 2 3 0 1, and two wrong ones between the other orders.
        OrderCase{3, 3, {0x41, 0x20, 0x42, 0x48}, 0x42484120, 12.010176f, false},
        OrderCase{3, 2, {0x41, 0x20, 0x42, 0x48}, 0x20414842, 4.0f, false},
        OrderCase{1, 2, {0x20, 0x41, 0x48, 0x42}, 0x41204248, 5.6025891f, false}));

TEST_F(Instruments, ADecodeThatIsNoNumberMakesThePvBad) {
    InstrumentSetup setup;
    setup.map = mapOf("holding 0 u32 0x4120FF80\n");  // 10.062378 in 0 1 2 3
    Device& device = gatewayWith(setup);
    ASSERT_EQ(write(device, {5, 3}), 0);  // 2 3 0 1 reads FF 80 41 20
    const Variable v = variable(device, 0);
    EXPECT_TRUE(std::isnan(std::bit_cast<float>(v.bits))) << std::hex << v.bits;
    EXPECT_EQ(v.status, kBad);
    std::uint8_t status = 0;
    EXPECT_FLOAT_EQ(current(device, &status), 21.0f);
    EXPECT_EQ(status & kMalfunction, kMalfunction);
}

// A reading a number, scaled past the largest float, is no measurement: bad,
// the alarm current, and no zero taken from it.
TEST_F(Instruments, AReadingScaledBeyondTheFloatsIsBadAndCannotBeZeroed) {
    InstrumentSetup setup;
    setup.map = mapOf("holding 0 u32 0x42487F7F\n");  // 50.12 in 0 1 2 3
    Device& device = gatewayWith(setup);
    ASSERT_EQ(write(device, {5, 3}), 0);  // 2 3 0 1 reads 7F 7F 42 48: 3.39e38
    EXPECT_EQ(variable(device, 0).status, kGood);
    ASSERT_EQ(write(device, {118, 0x41, 0x20, 0x00, 0x00}), 0);  // scaling 10
    const Variable v = variable(device, 0);
    EXPECT_EQ(v.bits, 0x7F800000u) << std::hex << v.bits;  // infinity
    EXPECT_EQ(v.status, kBad);
    EXPECT_FLOAT_EQ(current(device), 21.0f);
    EXPECT_EQ(ask(device, 43).code, 6);
    EXPECT_EQ(device.state().zeroOffset[0], 0.0f);
}

TEST_F(Instruments, GapsAnswerIllegalDataAddress) {
    Device& device = addGateway();
    // Status 5, the exception code 2 as the value.
    EXPECT_EQ(test(device, {3, 0x00, 0x0C, 16}, 16), (Bytes{16, 5, 0, 0, 0, 2}));
    EXPECT_EQ(test(device, {3, 0x00, 0x0C, 6}, 6), (Bytes{6, 5, 0, 2}));
    EXPECT_EQ(test(device, {3, 0x00, 0x0B, 12}, 12), (Bytes{12, 5, 0, 0, 0, 2}));  // 11 and 12
    EXPECT_EQ(test(device, {1, 0x00, 0x7C, 8}, 31), (Bytes{31, 5, 2, 0, 0, 0}));   // 124..131
    EXPECT_EQ(test(device, {2, 0x00, 0x20, 1}, 31), (Bytes{31, 5, 2, 0, 0, 0}));
    EXPECT_EQ(test(device, {5, 0x01, 0x00, 0xFF, 0x00}, 32), (Bytes{32, 5}));
    EXPECT_EQ(test(device, {16, 0x00, 0x32, 6, 0, 0, 0, 1}, 32), (Bytes{32, 5}));
    // Either side of a gap reads.
    EXPECT_EQ(test(device, {3, 0x00, 0x1E, 6}, 6), (Bytes{6, 0, 0, 0}));
    EXPECT_EQ(test(device, {3, 0x00, 0x14, 16}, 16), (Bytes{16, 0, 0, 0, 0, 0}));  // 0.0
    EXPECT_EQ(test(device, {3, 0x00, 0x16, 16}, 16), (Bytes{16, 0, 0x42, 0xC8, 0, 0}));

    // A device variable polled at a gap goes bad like one not heard.
    ASSERT_EQ(write(device, {58, 0x00, 0x0C}), 0);
    const Variable v = variable(device, 0);
    EXPECT_EQ(v.status, kBad);
    EXPECT_EQ(v.deviceStatus & (kMalfunction | kMoreStatus), kMalfunction | kMoreStatus);
    EXPECT_EQ(variable(device, 2).status, kGood);
}

TEST_F(Instruments, Function4ReadsTheInputRegisters) {
    Device& device = addGateway();
    ASSERT_EQ(write(device, {7, 4}), 0);
    const std::uint64_t at = nowMs;
    const Variable v = variable(device, 0);
    EXPECT_EQ(v.status, kGood);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(v.bits), builtInReading(0, at));

    InstrumentSetup holdingOnly;
    holdingOnly.map = mapOf("holding 0 float 42\n");
    Device& other = gatewayWith(holdingOnly, 1);
    EXPECT_FLOAT_EQ(value(other, 0), 42.0f);
    ASSERT_EQ(write(other, {7, 4}), 0);
    EXPECT_EQ(variable(other, 0).status, kBad);
}

TEST_F(Instruments, AMeasurementRegisterTakesAWriteButItsMeasurementWins) {
    Device& device = addGateway();
    EXPECT_EQ(test(device, {16, 0x00, 0x00, 12, 0x12, 0x34, 0x56, 0x78}, 32), (Bytes{32, 0}));
    const std::uint64_t at = nowMs;
    const Bytes read = test(device, {3, 0x00, 0x00, 16}, 16);
    EXPECT_EQ(read[1], 0);
    EXPECT_FLOAT_EQ(floatAt(read, 2), builtInReading(0, at));
}

TEST_F(Instruments, TheInstrumentOffTheLineIsNotHeardEither) {
    Device& device = addGateway();
    device.state().modbus.slaveOnline = false;
    EXPECT_EQ(variable(device, 0).status, kBad);
    EXPECT_EQ(test(device, {3, 0x00, 0x00, 16}, 16)[1], 4);
}

}  // namespace
}  // namespace kvx::sim::test
