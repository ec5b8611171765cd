/*
 * Tests the gateway's device-specific commands, whose numbers depend on the device revision.
 * Revision 1 uses 129 to 134, and revision 2 uses 190 to 195 plus 132. Read by index (129/190)
 * answers a list of parameter indices. Revision 1 puts all the echoes before all the values, while
 * revision 2 puts each index right before its value. Write by index (130/191) echoes what it
 * stored, refuses bad input with a code and leaves the settings as they were. The tests also cover
 * the guarded factory functions, fine calibration at a fixed current, the valve actuator, and a
 * gateway with no command set of its own, which answers 64.
 */
#include <gtest/gtest.h>

#include "sim/device_state.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

// Indices "ReadParamGroup9" asks for, and those of device variable 0.
const Bytes kGroup9{3, 80, 0, 1, 2, 5, 4, 6, 41, 40, 42, 21, 8, 81, 7};
// Six value bytes follow here: 4 each for 100, 101, 102 and 118, 1 for 15 and 2 for 58, so 6
// echoes + 19 value bytes make 25.
const Bytes kGroup10{100, 101, 102, 15, 58, 118};

using GatewayCommands = SimFixture;

TEST_F(GatewayCommands, Group9OfRevision1GivesAllIndicesThenAllValues) {
    // The arguments give poll address 0, universal revision 7 and device revision 1, so the 129
    // numbering applies.
    Device& device = addGateway(0, 7, 1);
    const ParsedReply r = ask(device, 129, kGroup9);
    ASSERT_EQ(r.code, 0);
    const Bytes expected{
        3,    80,   0,    1,    2, 5, 4, 6, 41, 40, 42, 21, 8, 81, 7,  // index echoes
        0,                                                             // operating mode
        1,                                                             // Modbus address
        3,    0,    1,    0,    0, 0,  // baud, parity, stop bits, float, source, remote
        0x00, 0x16, 0x00, 0x14,        // range registers 22 and 20
        0x00, 0x1E,                    // status register 30
        0,    1,    6,    3};          // status bits, status and variable functions, count
    // 15 echoes + 18 value bytes: 1 + 1 + 6 + 2 + 2 + 2 + 4 (status bits, functions, count).
    EXPECT_EQ(r.data.size(), 33u);
    EXPECT_EQ(r.data, expected);
}

TEST_F(GatewayCommands, Group9OfRevision2InterleavesIndicesAndValues) {
    Device& device = addGateway(0, 7, 2);
    const ParsedReply r = ask(device, 190, kGroup9);
    ASSERT_EQ(r.code, 0);
    // The same values as revision 1, laid out as index, value, index, value: 12 one-byte pairs and
    // three 2-byte registers (41, 40, 42) also make 33.
    const Bytes expected{3, 0,    80, 1, 0,    3,  1, 0,    2,  1, 5, 0, 4,  0, 6, 0, 41,
                         0, 0x16, 40, 0, 0x14, 42, 0, 0x1E, 21, 0, 8, 1, 81, 6, 7, 3};
    EXPECT_EQ(r.data, expected);
}

TEST_F(GatewayCommands, Group10CarriesSixIndicesAndTheirValues) {
    Device& device = addGateway(0, 7, 2);
    const ParsedReply r = ask(device, 190, kGroup10);
    ASSERT_EQ(r.code, 0);
    // Upper limit 100.0, lower 0.0, span 1.0, default unit kPa (12), register 0, scaling 1.0.
    const Bytes expected{100,  0x42, 0xC8, 0x00, 0x00, 101,  0x00, 0x00, 0x00,
                         0x00, 102,  0x3F, 0x80, 0x00, 0x00, 15,   0x0C, 58,
                         0x00, 0x00, 118,  0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(r.data, expected);

    Device& old = addGateway(1, 7, 1);
    const ParsedReply r1 = ask(old, 129, kGroup10);
    ASSERT_EQ(r1.data.size(), 25u);
    // Revision 1 gives the same 25 bytes, with the six indices first, as it does for group 9.
    EXPECT_EQ(Bytes(r1.data.begin(), r1.data.begin() + 6), kGroup10);
}

TEST_F(GatewayCommands, WriteByIndexIsEchoedAndReadsBack) {
    Device& device = addGateway(0, 7, 2);
    // A write answers with the index and value it stored, which the next read repeats.
    const ParsedReply w = ask(device, 191, {0, 5});  // baud rate code 5
    EXPECT_EQ(w.code, 0);
    EXPECT_EQ(w.data, (Bytes{0, 5}));
    EXPECT_EQ(ask(device, 190, {0}).data, (Bytes{0, 5}));

    Bytes scaling{118};
    const Bytes value = floatBytes(2.5f);
    scaling.insert(scaling.end(), value.begin(), value.end());
    // A float index needs all four bytes after its index, here 2.5 for the scaling at 118.
    EXPECT_EQ(ask(device, 191, scaling).data, scaling);
    EXPECT_EQ(ask(device, 190, {118}).data, scaling);

    EXPECT_EQ(ask(device, 191, {41, 0x12, 0x34}).code, 0);  // a 2-byte register
    EXPECT_EQ(ask(device, 190, {41}).data, (Bytes{41, 0x12, 0x34}));
}

// One refused write: a label, the request after the command, and the response code expected.
struct IndexCase {
    const char* what;
    Bytes request;
    std::uint8_t code;
};

class WriteByIndexRefusal : public SimFixture, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(WriteByIndexRefusal, AnswersTheCodeAndKeepsTheValue) {
    Device& device = addGateway(0, 7, 2);
    const GatewaySettings before = device.state().config.settings;
    EXPECT_EQ(ask(device, 191, GetParam().request).code, GetParam().code);
    // A refusal leaves the whole settings block equal to its copy taken before the write, not just
    // the index aimed at.
    EXPECT_EQ(device.state().config.settings, before);
}

// Cases are named by their position because the labels have spaces, which test names cannot hold.
// The codes follow the cases: above the range or table gives 3, below it (0 stop bits, address 0)
// gives 4, an index that is unknown or read-only gives 2, and missing value bytes give 5.
INSTANTIATE_TEST_SUITE_P(Cases, WriteByIndexRefusal,
                         ::testing::Values(IndexCase{"baud code above the table", {0, 9}, 3},
                                           IndexCase{"no stop bits", {2, 0}, 4},
                                           IndexCase{"Modbus address 0", {80, 0}, 4},
                                           IndexCase{"Modbus address 248", {80, 248}, 3},
                                           IndexCase{"not a variable class", {9, 99}, 2},
                                           IndexCase{"unknown index", {200, 1}, 2},
                                           IndexCase{"read-only actuator flag", {230, 1}, 2},
                                           IndexCase{
                                               "float without its bytes", {100, 0x42, 0xC8}, 5},
                                           IndexCase{"index alone", {0}, 5}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(GatewayCommands, ReadOfAnUnknownIndexIsRefused) {
    Device& device = addGateway(0, 7, 2);
    // One unknown index refuses the whole read, with no data, even though index 0 in the same list
    // is valid.
    const ParsedReply r = ask(device, 190, {0, 200});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.data.empty());
}

TEST_F(GatewayCommands, CommandNumbersFollowTheDeviceRevision) {
    Device& old = addGateway(0, 7, 1);
    Device& current = addGateway(1, 7, 2);
    EXPECT_EQ(ask(old, 129, {0}).code, 0);
    // Each revision answers 64 to the other's numbers; index 230 reads 1 from revision 2 and 0
    // from revision 1.
    EXPECT_EQ(ask(old, 190, {0}).code, 64);
    EXPECT_EQ(ask(current, 190, {0}).code, 0);
    EXPECT_EQ(ask(current, 129, {0}).code, 64);
    // Actuator support, asked by the tool from revision 2 on.
    EXPECT_EQ(ask(current, 190, {230}).data, (Bytes{230, 1}));
    EXPECT_EQ(ask(old, 129, {230}).data, (Bytes{230, 0}));
}

// A gateway without its own command set: 64 to each device-specific command
// of its numbering, even to one too short to be carried out; the universal and
// common-practice commands as ever.
TEST_F(GatewayCommands, DeviceWithoutItsOwnCommandsAnswers64ToThemAlone) {
    const struct {
        std::uint8_t deviceRevision;
        Bytes commands;
    } numberings[] = {{1, {129, 130, 131, 132, 133, 134}},
                      {2, {190, 191, 192, 132, 193, 194, 195}}};
    std::uint8_t pollAddress = 0;
    for (const auto& numbering : numberings) {
        Device& device = addGateway(pollAddress++, 7, numbering.deviceRevision);
        device.state().deviceSpecificCommands = false;
        for (std::uint8_t command : numbering.commands) {
            // Each command is tried with a six-byte request and with none, so the 64 cannot come
            // from a length check.
            for (const Bytes& request : {Bytes{0, 5, 0, 0, 0, 0}, Bytes{}}) {
                const ParsedReply r = ask(device, command, request);
                EXPECT_EQ(r.code, 64) << int(command);
                EXPECT_TRUE(r.data.empty());
            }
        }
        // The untouched default configuration and the valve target still at 50 show that none of
        // the requests did anything.
        EXPECT_EQ(device.state().config, defaultConfiguration(numbering.deviceRevision));
        EXPECT_EQ(device.state().actuator.target, 50.0f);
        // The universal and common commands answer 0 as usual; 53 echoes its request, and 9 and 34
        // take arguments of their own.
        for (std::uint8_t command : {0, 1, 2, 3, 7, 12, 13, 14, 15, 16, 20, 50}) {
            EXPECT_EQ(ask(device, command).code, 0) << int(command);
        }
        EXPECT_EQ(ask(device, 9, {0, 1, 2, 3, 4, 5}).code, 0);
        EXPECT_EQ(ask(device, 53, {2, 33}).data, (Bytes{2, 33}));
        EXPECT_EQ(ask(device, 34, floatBytes(2)).code, 0);
    }
}

// The four guard bytes come first and then the function code; the guard defaults to kFactoryGuard.
Bytes factoryRequest(std::uint8_t code, std::array<std::uint8_t, 4> guard = kFactoryGuard) {
    return {guard[0], guard[1], guard[2], guard[3], code};
}

TEST_F(GatewayCommands, FactoryFunctionsSaveAndRestoreTheSettings) {
    Device& device = addGateway(0, 7, 2);
    ASSERT_EQ(ask(device, 191, {0, 7}).code, 0);
    // Function 3 saves baud 7 as the factory state. After baud 1 is written, function 1 brings
    // back 7, and function 2 goes to the default code 3.
    EXPECT_EQ(ask(device, 192, factoryRequest(3)).data, factoryRequest(3));  // save as factory
    ASSERT_EQ(ask(device, 191, {0, 1}).code, 0);
    EXPECT_EQ(ask(device, 192, factoryRequest(1)).code, 0);  // restore factory settings
    EXPECT_EQ(ask(device, 190, {0}).data, (Bytes{0, 7}));
    EXPECT_EQ(ask(device, 192, factoryRequest(2)).code, 0);  // restore the defaults
    EXPECT_EQ(ask(device, 190, {0}).data, (Bytes{0, 3}));
}

TEST_F(GatewayCommands, FactoryFunctionNeedsItsGuardBytes) {
    Device& device = addGateway(0, 7, 1);
    ASSERT_EQ(ask(device, 130, {0, 7}).code, 0);
    // Wrong guard bytes give 16, and an unknown function 4 with a good guard gives 2; either way
    // baud 7 stays.
    EXPECT_EQ(ask(device, 131, factoryRequest(2, {0x5A, 0xA5, 0x3C, 0x00})).code, 16);
    EXPECT_EQ(ask(device, 131, factoryRequest(4)).code, 2);
    EXPECT_EQ(ask(device, 129, {0}).data, (Bytes{0, 7}));
}

// The calibration point byte followed by the current measured, as a 4-byte float.
Bytes fineRequest(std::uint8_t point, float measured) {
    Bytes request{point};
    const Bytes value = floatBytes(measured);
    request.insert(request.end(), value.begin(), value.end());
    return request;
}

TEST_F(GatewayCommands, FineCalibrationRunsOnlyInItsStateAtItsCurrent) {
    Device& device = addGateway(0, 7, 2);
    EXPECT_EQ(ask(device, 195, fineRequest(1, 12.1f)).code, 9);  // not fixed, not calibrating
    // Command 40 fixes the output at 12.0 mA. Calibration also needs parameter 28 set to 2, and it
    // must name the point the output is fixed at.
    ASSERT_EQ(ask(device, 40, floatBytes(12.0f)).code, 0);
    EXPECT_EQ(ask(device, 195, fineRequest(1, 12.1f)).code, 9);  // parameter 28 not yet 2
    ASSERT_EQ(ask(device, 191, {28, 2}).code, 0);
    EXPECT_EQ(ask(device, 195, fineRequest(0, 8.0f)).code, 9);  // output at 12, not 8 mA
    // A measurement of 14.0 mA against 12.0 is refused as too large (3), and point 3 is not a
    // point (2).
    EXPECT_EQ(ask(device, 195, fineRequest(1, 14.0f)).code, 3);
    EXPECT_EQ(ask(device, 195, fineRequest(3, 12.0f)).code, 2);
    const ParsedReply r = ask(device, 195, fineRequest(1, 12.1f));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.data, fineRequest(1, 12.1f));
    // The correction stored is fixed minus measured: 12.0 − 12.1 = −0.1 mA at point 1.
    EXPECT_NEAR(device.state().analog.fineCalibrationMa[1], -0.1f, 1e-4);
}

TEST_F(GatewayCommands, ActuatorMovesTheValveOfDeviceVariable1) {
    Device& device = addGateway(0, 7, 2);
    auto valve = [&] {
        const ParsedReply r = ask(device, 9, {1});
        // Offset 4 is the value because four bytes come before it in command 9's data for one
        // variable.
        return floatAt(r.data, 4);  // status, code, class, unit, then the value
    };
    EXPECT_FLOAT_EQ(valve(), 50.0f);
    EXPECT_EQ(ask(device, 132, {0x24}).data, Bytes{0x24});  // open
    // nowMs is the fixture clock; 10 s is enough for the valve to reach full open, 100 %.
    nowMs += 10'000;
    EXPECT_FLOAT_EQ(valve(), 100.0f);
    EXPECT_EQ(ask(device, 132, {0x22}).code, 0);  // close
    const float moving = valve();
    EXPECT_LT(moving, 100.0f);
    EXPECT_GT(moving, 0.0f);
    EXPECT_EQ(ask(device, 132, {0x21}).code, 0);  // stop where it is
    const float stopped = valve();
    nowMs += 10'000;
    EXPECT_FLOAT_EQ(valve(), stopped);
    // 0x21 stops the valve where it is, so it holds through 10 s; 0x23 is not a known action and
    // gets code 2.
    EXPECT_EQ(ask(device, 132, {0x23}).code, 2);

    // The valve position written as device variable 1 with command 79.
    Bytes write{1, 0, 57};
    const Bytes position = floatBytes(30.0f);
    write.insert(write.end(), position.begin(), position.end());
    write.push_back(0);
    // Command 79 echoes the write, and after 10 s the valve stands at the 30 % written.
    EXPECT_EQ(ask(device, 79, write).data, write);
    nowMs += 10'000;
    EXPECT_FLOAT_EQ(valve(), 30.0f);
}

}  // namespace
}  // namespace kvx::sim::test
