/*
 * Drives the simulated gateway's command handlers through SimFixture's ask, one test per
 * behaviour. The tests check that each write reads back through its matching read, and that unit
 * changes convert the PV range. They check that invalid or write-protected requests get a response
 * code with no data and leave the device state as it was. They check that status bit 0x08 follows
 * a fixed loop current in every reply. Parameterised suites list refusals and protected writes as
 * tables, so adding a case means adding one row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim/device_state.h"
#include "sim/fault_plan.h"
#include "sim/packed_ascii.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

using UniversalCommands = SimFixture;

// Joins byte strings in order, so a request can be built from a unit byte followed by floats, or
// from fixed fields followed by a date.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// A 6-byte packed tag holds the 6 characters, and the 12-byte descriptor holds 14. Command 18
// echoes all 21 request bytes, and command 13 must return them unchanged. Only the tag is unpacked
// again, from the first 6 bytes.
TEST_F(UniversalCommands, TagDescriptorAndDatePersist) {
    Device& device = addGateway();
    Bytes tag(6), descriptor(12);
    packAscii("PT-101", tag.data(), tag.size());
    packAscii("INLET PRESSURE", descriptor.data(), descriptor.size());
    const Bytes request = concat({tag, descriptor, {24, 12, 125}});
    EXPECT_EQ(ask(device, 18, request).data, request);
    const ParsedReply r = ask(device, 13);
    EXPECT_EQ(r.data, request);
    EXPECT_EQ(unpackAscii(r.data.data(), 6), "PT-101");
}

// Three write and read pairs: 17 with 12 for the 24-byte message, 22 with 20 for the 32-byte long
// tag, and 19 with 16 for the 3-byte number. Each write must answer code 0 before its read is
// compared.
TEST_F(UniversalCommands, MessageLongTagAndAssemblyNumberPersist) {
    Device& device = addGateway();
    Bytes message(24);
    packAscii("CHECKED 2024", message.data(), message.size());
    EXPECT_EQ(ask(device, 17, message).code, 0);
    EXPECT_EQ(ask(device, 12).data, message);

    Bytes longTag(32, 0);
    const std::string text = "Line 3 / inlet";
    std::copy(text.begin(), text.end(), longTag.begin());
    EXPECT_EQ(ask(device, 22, longTag).code, 0);
    EXPECT_EQ(ask(device, 20).data, longTag);

    EXPECT_EQ(ask(device, 19, {0x01, 0xE2, 0x40}).code, 0);
    EXPECT_EQ(ask(device, 16).data, (Bytes{0x01, 0xE2, 0x40}));
}

TEST_F(UniversalCommands, PvUnitChangeConvertsTheRange) {
    Device& device = addGateway();
    // Command 44 echoes the new unit. Command 15 then gives the unit at data[2], the upper range
    // float at 3 and the lower at 7. The default 100 to 0 kPa range must now read about 14.5038 to
    // 0 psi.
    EXPECT_EQ(ask(device, 44, {6}).data, Bytes{6});  // kPa -> psi
    const ParsedReply r = ask(device, 15);
    ASSERT_EQ(r.data.size(), 18u);
    EXPECT_EQ(r.data[2], 6);
    EXPECT_NEAR(floatAt(r.data, 3), 14.5038f, 1e-3);  // 100 kPa
    EXPECT_NEAR(floatAt(r.data, 7), 0.0f, 1e-6);
    EXPECT_EQ(ask(device, 1).data[0], 6);
    EXPECT_EQ(ask(device, 9, {0}).data[3], 6);  // the PV's device variable follows

    // A refused unit leaves the unit set by the previous change in place.
    EXPECT_EQ(ask(device, 44, {32}).code, 12);  // a temperature unit for a pressure
    EXPECT_EQ(ask(device, 1).data[0], 6);
}

TEST_F(UniversalCommands, UnitOfTheMappedVariableMovesThePvRangeToo) {
    Device& device = addGateway();
    // Command 53 sets a device variable's unit, and because variable 0 is the PV the range
    // follows: 100 kPa becomes 1 bar. Changing variable 2 leaves the range alone, and variable 6
    // is refused with code 2, as only variables 0 to 5 are listed by command 9.
    EXPECT_EQ(ask(device, 53, {0, 7}).data, (Bytes{0, 7}));  // device variable 0 in bar
    EXPECT_NEAR(floatAt(ask(device, 15).data, 3), 1.0f, 1e-5);
    EXPECT_EQ(ask(device, 53, {2, 33}).code, 0);  // variable 2 to °F: the range stays
    EXPECT_NEAR(floatAt(ask(device, 15).data, 3), 1.0f, 1e-5);
    EXPECT_EQ(ask(device, 53, {6, 7}).code, 2);
}

TEST_F(UniversalCommands, RangeWriteIsCheckedAgainstTheSensorLimits) {
    Device& device = addGateway();
    // Builds a command 35 request: unit code 12 first, then upper and lower as floats.
    auto range = [](float upper, float lower) {
        return concat({{12}, floatBytes(upper), floatBytes(lower)});
    };
    EXPECT_EQ(ask(device, 35, range(80, 20)).data, range(80, 20));
    const ParsedReply r = ask(device, 15);
    EXPECT_FLOAT_EQ(floatAt(r.data, 3), 80.0f);
    EXPECT_FLOAT_EQ(floatAt(r.data, 7), 20.0f);
    // Each limit gives its own code: upper 150 gives 11, lower -10 gives 10, both give 13, and a
    // 0.5 kPa span gives 29.
    EXPECT_EQ(ask(device, 35, range(150, 0)).code, 11);
    EXPECT_EQ(ask(device, 35, range(100, -10)).code, 10);
    EXPECT_EQ(ask(device, 35, range(150, -10)).code, 13);
    EXPECT_EQ(ask(device, 35, range(50, 49.5f)).code, 29);
    // In another unit of the same kind the values are converted: 0.5 bar = 50 kPa.
    EXPECT_EQ(ask(device, 35, concat({{7}, floatBytes(0.5f), floatBytes(0.1f)})).code, 0);
    EXPECT_NEAR(floatAt(ask(device, 15).data, 3), 50.0f, 1e-3);
}

TEST_F(UniversalCommands, ProcessValuesMoveAndStayConsistent) {
    Device& device = addGateway();
    auto pv = [&] { return floatAt(ask(device, 1).data, 1); };
    const float first = pv();
    // Moving the virtual clock 20 seconds must change the simulated PV.
    nowMs += 20'000;
    EXPECT_NE(pv(), first);

    // Command 2 and command 3 see one consistent moment.
    const ParsedReply percent = ask(device, 2);
    const float current = floatAt(percent.data, 0);
    const float pct = floatAt(percent.data, 4);
    // Current follows percent of range on a 4 to 20 mA scale. For example, 50 % gives 4 + 16 × 50
    // / 100 = 12 mA.
    EXPECT_NEAR(current, 4 + 16 * pct / 100, 1e-4);
    const ParsedReply dynamic = ask(device, 3);
    ASSERT_EQ(dynamic.data.size(), 24u);
    EXPECT_EQ(dynamic.data[4], 12);  // PV unit kPa
    // With the default range of 0 to 100 kPa, the PV float at data[5] equals its percent of range.
    // So the same 4 to 20 mA formula must hold inside one command 3 reply.
    EXPECT_NEAR(floatAt(dynamic.data, 0), 4 + 16 * floatAt(dynamic.data, 5) / 100, 1e-4);
}

TEST_F(UniversalCommands, FixedCurrentHoldsTheOutputAndSetsTheStatusBit) {
    Device& device = addGateway();
    // Command 40 echoes the fixed current. Until a later command 40 with 0 mA, command 2 reports
    // that current and the 0x08 status bit.
    EXPECT_EQ(ask(device, 40, floatBytes(12.5f)).data, floatBytes(12.5f));
    const ParsedReply r = ask(device, 2);
    EXPECT_FLOAT_EQ(floatAt(r.data, 0), 12.5f);
    EXPECT_EQ(r.status & 0x08, 0x08);
    EXPECT_EQ(ask(device, 40, floatBytes(0)).code, 0);
    EXPECT_EQ(ask(device, 2).status & 0x08, 0);
}

TEST_F(UniversalCommands, TrimsNeedTheOutputFixedAtTheirPoint) {
    Device& device = addGateway();
    // A zero trim (45) is refused with code 9 until the output is fixed at 4 mA, and a measured
    // 6.0 mA is refused with code 3. A gain trim (46) likewise needs 20 mA.
    EXPECT_EQ(ask(device, 45, floatBytes(4.02f)).code, 9);
    ASSERT_EQ(ask(device, 40, floatBytes(4.0f)).code, 0);
    EXPECT_EQ(ask(device, 45, floatBytes(4.02f)).data, floatBytes(4.02f));
    EXPECT_EQ(ask(device, 45, floatBytes(6.0f)).code, 3);
    EXPECT_EQ(ask(device, 46, floatBytes(20.0f)).code, 9);
    ASSERT_EQ(ask(device, 40, floatBytes(20.0f)).code, 0);
    EXPECT_EQ(ask(device, 46, floatBytes(19.9f)).code, 0);
    // Zero trim stores the offset between the fixed and the measured current: 4.0 − 4.02 = −0.02
    // mA. The later gain trim must not change it.
    EXPECT_NEAR(device.state().analog.zeroTrimMa, -0.02f, 1e-5);
}

TEST_F(UniversalCommands, PvZeroMakesThePvReadZero) {
    Device& device = addGateway();
    EXPECT_EQ(ask(device, 43).code, 0);
    // The exchange takes a moment of virtual time, so the PV has moved a little.
    EXPECT_NEAR(floatAt(ask(device, 1).data, 1), 0.0f, 4.0f);
}

TEST_F(UniversalCommands, PollAddressChangeByRevision) {
    // The second argument selects the request layout. With 5, command 6 takes one address byte,
    // and address 3 turns loop current off; 16 is refused.
    Device& v5 = addGateway(0, 5, 2);
    EXPECT_EQ(ask(v5, 6, {3}).data, Bytes{3});
    EXPECT_EQ(v5.state().pollAddress, 3);
    EXPECT_FALSE(v5.state().loopCurrentEnabled);
    EXPECT_EQ(ask(v5, 6, {16}).code, 2);

    // With 7, command 6 takes an address and a loop-current byte, and command 7 reads both back;
    // address 64 is refused with code 2.
    Device& v7 = addGateway(1, 7, 2);
    EXPECT_EQ(ask(v7, 6, {20, 1}).data, (Bytes{20, 1}));
    EXPECT_EQ(ask(v7, 7).data, (Bytes{20, 1}));
    EXPECT_EQ(ask(v7, 6, {64, 0}).code, 2);
}

TEST_F(UniversalCommands, DeviceVariablesCarryClassUnitValueAndStatus) {
    Device& device = addGateway();
    const ParsedReply r = ask(device, 9, {0, 1, 2, 3, 4, 5});
    // 53 bytes is one status byte, six 8-byte slots and a 4-byte time stamp. Each slot holds the
    // variable number, class, unit, a float, and status byte 0xC0 at its last position.
    ASSERT_EQ(r.data.size(), 53u);  // status, 6 × 8, time stamp
    const std::uint8_t classes[] = {65, 111, 64, 66, 83, 84};
    const std::uint8_t units[] = {12, 57, 32, 19, 58, 39};
    for (int n = 0; n < 6; ++n) {
        const std::size_t at = 1 + 8 * n;
        EXPECT_EQ(r.data[at], n);
        EXPECT_EQ(r.data[at + 1], classes[n]);
        EXPECT_EQ(r.data[at + 2], units[n]);
        EXPECT_EQ(r.data[at + 7], 0xC0);
    }
}

// A tag, descriptor and date write with that date; tag and descriptor spaces.
Bytes dated(std::uint8_t day, std::uint8_t month, std::uint8_t yearSince1900) {
    return concat({Bytes(18, 0x82), {day, month, yearSince1900}});
}

// The same layout as the range lambda in the range test, needed outside a test body for the
// parameter tables.
Bytes rangeOf(float upper, float lower) {
    return concat({{12}, floatBytes(upper), floatBytes(lower)});
}

TEST_F(UniversalCommands, DateWriteTakesEveryDayOfTheCalendar) {
    Device& device = addGateway();
    // 29 February of year 124 (2024) is a leap day, and years 255 and 0 are the ends of the
    // one-byte range; each must be stored and read back by command 13.
    for (const Bytes& request : {dated(29, 2, 124), dated(31, 12, 255), dated(1, 1, 0)}) {
        EXPECT_EQ(ask(device, 18, request).data, request);
        EXPECT_EQ(ask(device, 13).data, request);
    }
}

struct RefusalCase {
    const char* what;
    std::uint8_t command;
    Bytes request;
    std::uint8_t code;
};

class Refusal : public SimFixture, public ::testing::WithParamInterface<RefusalCase> {};

// The configuration is copied first so that a refusal can be shown to have changed nothing, and
// fixedMa must still be 0.
TEST_P(Refusal, AnswersTheResponseCodeWithoutData) {
    Device& device = addGateway();
    const Configuration before = device.state().config;
    const ParsedReply r = ask(device, GetParam().command, GetParam().request);
    EXPECT_EQ(r.code, GetParam().code);
    EXPECT_TRUE(r.data.empty());
    // A refused command is not carried out in part either.
    EXPECT_EQ(device.state().config, before);
    EXPECT_EQ(device.state().analog.fixedMa, 0.0f);
}

// Test names use the index, not the what text, because gtest names allow only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(RefusalCase{"damping too large", 34, floatBytes(61), 3},
                      RefusalCase{"damping negative", 34, floatBytes(-1), 4},
                      RefusalCase{"fixed current too large", 40, floatBytes(22), 3},
                      RefusalCase{"fixed current of 25 mA", 40, floatBytes(25), 3},
                      RefusalCase{"day 32", 18, dated(32, 5, 124), 9},
                      RefusalCase{"day 0", 18, dated(0, 5, 124), 9},
                      RefusalCase{"31 April", 18, dated(31, 4, 124), 9},
                      RefusalCase{"29 February 2025", 18, dated(29, 2, 125), 9},
                      RefusalCase{"month 13", 18, dated(1, 13, 124), 9},
                      RefusalCase{"upper range equals lower", 35, rangeOf(50, 50), 29},
                      RefusalCase{"fixed current too small", 40, floatBytes(1), 4},
                      RefusalCase{"message too short", 17, Bytes(10, 0x20), 5},
                      RefusalCase{"range without values", 35, {12}, 5},
                      RefusalCase{"unknown dynamic variable", 51, {0, 1, 2, 9}, 2},
                      RefusalCase{"alarm selection 2", 100, {2}, 2},
                      RefusalCase{"command not implemented", 200, {}, 64},
                      RefusalCase{"block family command", 215, {0, 0, 10, 0}, 64}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(UniversalCommands, WriteProtectRefusesWritesButNotReads) {
    Device& device = addGateway();
    // Write protect is set on the state directly. Writes such as 17, 191 and 40 get code 7, while
    // read 12 still gets code 0.
    device.state().writeProtect = true;
    EXPECT_EQ(ask(device, 17, Bytes(24, 0x20)).code, 7);
    EXPECT_EQ(ask(device, 191, {0, 5}).code, 7);
    EXPECT_EQ(ask(device, 40, floatBytes(12)).code, 7);
    EXPECT_EQ(ask(device, 12).code, 0);
    // Command 15 reports the protection in data[15].
    EXPECT_EQ(ask(device, 15).data[15], 1);  // the write-protect byte of command 15
}

// Every write the tool can send, each with a request of its proper length.
struct ProtectedWrite {
    std::uint8_t deviceRevision;
    std::uint8_t command;
    Bytes request;
};

class WriteProtect : public SimFixture, public ::testing::WithParamInterface<ProtectedWrite> {};

// Every state field a write could touch is compared on its own after the refusal.
TEST_P(WriteProtect, RefusesTheWriteWithCode7AndKeepsEverything) {
    const ProtectedWrite& w = GetParam();
    Device& device = addGateway(0, 7, w.deviceRevision);
    device.state().writeProtect = true;
    const DeviceState before = device.state();
    const ParsedReply r = ask(device, w.command, w.request);
    EXPECT_EQ(r.code, 7);
    EXPECT_TRUE(r.data.empty());
    const DeviceState& after = device.state();
    EXPECT_EQ(after.config, before.config);
    EXPECT_EQ(after.pollAddress, before.pollAddress);
    EXPECT_EQ(after.configChangeCounter, before.configChangeCounter);
    EXPECT_EQ(after.analog.fixedMa, before.analog.fixedMa);
    EXPECT_EQ(after.analog.zeroTrimMa, before.analog.zeroTrimMa);
    EXPECT_EQ(after.analog.gainTrim, before.analog.gainTrim);
    EXPECT_EQ(after.analog.fineCalibrationMa, before.analog.fineCalibrationMa);
    EXPECT_EQ(after.fixedValue, before.fixedValue);
    EXPECT_EQ(after.zeroOffset, before.zeroOffset);
    EXPECT_EQ(after.actuator.target, before.actuator.target);
}

// The four kFactoryGuard bytes come first and the function code last.
Bytes factoryFunction(std::uint8_t code) {
    return {kFactoryGuard[0], kFactoryGuard[1], kFactoryGuard[2], kFactoryGuard[3], code};
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WriteProtect,
    ::testing::Values(ProtectedWrite{2, 6, {5, 0}}, ProtectedWrite{2, 17, Bytes(24, 0x82)},
                      ProtectedWrite{2, 18, dated(1, 7, 124)}, ProtectedWrite{2, 19, {0, 0, 1}},
                      ProtectedWrite{2, 22, Bytes(32, 'A')}, ProtectedWrite{2, 34, floatBytes(2)},
                      ProtectedWrite{2, 35, rangeOf(80, 20)}, ProtectedWrite{2, 40, floatBytes(12)},
                      ProtectedWrite{2, 43, {}}, ProtectedWrite{2, 44, {7}},
                      ProtectedWrite{2, 45, floatBytes(4)}, ProtectedWrite{2, 46, floatBytes(20)},
                      ProtectedWrite{2, 47, {1}}, ProtectedWrite{2, 51, {1, 0, 2, 3}},
                      ProtectedWrite{2, 53, {2, 33}},
                      ProtectedWrite{2, 79, concat({{1, 0, 57}, floatBytes(80), {0}})},
                      ProtectedWrite{2, 100, {1}}, ProtectedWrite{2, 191, {0, 5}},
                      ProtectedWrite{2, 192, factoryFunction(2)},
                      ProtectedWrite{2, 195, concat({{1}, floatBytes(12)})},
                      ProtectedWrite{1, 130, {0, 5}}, ProtectedWrite{1, 131, factoryFunction(2)},
                      ProtectedWrite{1, 134, concat({{1}, floatBytes(12)})}),
    [](const auto& info) {
        // gtest needs unique names, and each command and revision pair appears once in the table.
        return "command" + std::to_string(info.param.command) + "_revision" +
               std::to_string(info.param.deviceRevision);
    });

TEST_F(UniversalCommands, FixedCurrentFlagIsInEveryReplyWhileTheCurrentIsFixed) {
    Device& device = addGateway();
    constexpr std::uint8_t kCurrentFixed = 0x08;
    EXPECT_EQ(ask(device, 1).status & kCurrentFixed, 0);
    const ParsedReply fixed = ask(device, 40, floatBytes(12));
    ASSERT_EQ(fixed.code, 0);
    EXPECT_EQ(fixed.status & kCurrentFixed, kCurrentFixed);

    // Reads, the gateway's own commands, refusals, busy and the identity alike.
    const struct {
        std::uint8_t command;
        Bytes request;
        std::uint8_t code;
    } others[] = {{3, {}, 0},    {13, {}, 0},
                  {190, {0}, 0}, {34, floatBytes(-1), 4},
                  {200, {}, 64}, {40, floatBytes(25), 3}};
    for (const auto& other : others) {
        const ParsedReply r = ask(device, other.command, other.request);
        EXPECT_EQ(r.code, other.code) << int(other.command);
        EXPECT_EQ(r.status & kCurrentFixed, kCurrentFixed) << int(other.command);
    }
    device.faults().inject(Fault::Busy);
    const ParsedReply busy = ask(device, 1);
    EXPECT_EQ(busy.code, 32);
    EXPECT_EQ(busy.status & kCurrentFixed, kCurrentFixed);
    // The short-frame request to poll address 0 must carry the bit too.
    EXPECT_EQ(parseReply(exchange(shortFrame(0))).status & kCurrentFixed, kCurrentFixed);

    // The reply to the command that leaves fixed mode already has the bit cleared.
    const ParsedReply left = ask(device, 40, floatBytes(0));
    EXPECT_EQ(left.code, 0);
    EXPECT_EQ(left.status & kCurrentFixed, 0);
    EXPECT_EQ(ask(device, 1).status & kCurrentFixed, 0);
}

TEST_F(UniversalCommands, MultidropDeviceKeepsItsCurrentAt4mA) {
    // At poll address 4 the device refuses a fixed current with code 11 and keeps reporting 4 mA.
    Device& device = addGateway(4);
    EXPECT_EQ(ask(device, 40, floatBytes(12)).code, 11);
    EXPECT_FLOAT_EQ(floatAt(ask(device, 2).data, 0), 4.0f);
}

}  // namespace
}  // namespace kvx::sim::test
