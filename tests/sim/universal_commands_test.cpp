#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim/packed_ascii.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

using UniversalCommands = SimFixture;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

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
    EXPECT_EQ(ask(device, 44, {6}).data, Bytes{6});  // kPa -> psi
    const ParsedReply r = ask(device, 15);
    ASSERT_EQ(r.data.size(), 18u);
    EXPECT_EQ(r.data[2], 6);
    EXPECT_NEAR(floatAt(r.data, 3), 14.5038f, 1e-3);  // 100 kPa
    EXPECT_NEAR(floatAt(r.data, 7), 0.0f, 1e-6);
    EXPECT_EQ(ask(device, 1).data[0], 6);
    EXPECT_EQ(ask(device, 9, {0}).data[3], 6);  // the PV's device variable follows

    EXPECT_EQ(ask(device, 44, {32}).code, 12);  // a temperature unit for a pressure
    EXPECT_EQ(ask(device, 1).data[0], 6);
}

TEST_F(UniversalCommands, UnitOfTheMappedVariableMovesThePvRangeToo) {
    Device& device = addGateway();
    EXPECT_EQ(ask(device, 53, {0, 7}).data, (Bytes{0, 7}));  // device variable 0 in bar
    EXPECT_NEAR(floatAt(ask(device, 15).data, 3), 1.0f, 1e-5);
    EXPECT_EQ(ask(device, 53, {2, 33}).code, 0);  // variable 2 to °F: the range stays
    EXPECT_NEAR(floatAt(ask(device, 15).data, 3), 1.0f, 1e-5);
    EXPECT_EQ(ask(device, 53, {6, 7}).code, 2);
}

TEST_F(UniversalCommands, RangeWriteIsCheckedAgainstTheSensorLimits) {
    Device& device = addGateway();
    auto range = [](float upper, float lower) {
        return concat({{12}, floatBytes(upper), floatBytes(lower)});
    };
    EXPECT_EQ(ask(device, 35, range(80, 20)).data, range(80, 20));
    const ParsedReply r = ask(device, 15);
    EXPECT_FLOAT_EQ(floatAt(r.data, 3), 80.0f);
    EXPECT_FLOAT_EQ(floatAt(r.data, 7), 20.0f);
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
    nowMs += 20'000;
    EXPECT_NE(pv(), first);

    // Command 2 and command 3 see one consistent moment.
    const ParsedReply percent = ask(device, 2);
    const float current = floatAt(percent.data, 0);
    const float pct = floatAt(percent.data, 4);
    EXPECT_NEAR(current, 4 + 16 * pct / 100, 1e-4);
    const ParsedReply dynamic = ask(device, 3);
    ASSERT_EQ(dynamic.data.size(), 24u);
    EXPECT_EQ(dynamic.data[4], 12);  // PV unit kPa
    EXPECT_NEAR(floatAt(dynamic.data, 0), 4 + 16 * floatAt(dynamic.data, 5) / 100, 1e-4);
}

TEST_F(UniversalCommands, FixedCurrentHoldsTheOutputAndSetsTheStatusBit) {
    Device& device = addGateway();
    EXPECT_EQ(ask(device, 40, floatBytes(12.5f)).data, floatBytes(12.5f));
    const ParsedReply r = ask(device, 2);
    EXPECT_FLOAT_EQ(floatAt(r.data, 0), 12.5f);
    EXPECT_EQ(r.status & 0x08, 0x08);
    EXPECT_EQ(ask(device, 40, floatBytes(0)).code, 0);
    EXPECT_EQ(ask(device, 2).status & 0x08, 0);
}

TEST_F(UniversalCommands, TrimsNeedTheOutputFixedAtTheirPoint) {
    Device& device = addGateway();
    EXPECT_EQ(ask(device, 45, floatBytes(4.02f)).code, 9);
    ASSERT_EQ(ask(device, 40, floatBytes(4.0f)).code, 0);
    EXPECT_EQ(ask(device, 45, floatBytes(4.02f)).data, floatBytes(4.02f));
    EXPECT_EQ(ask(device, 45, floatBytes(6.0f)).code, 3);
    EXPECT_EQ(ask(device, 46, floatBytes(20.0f)).code, 9);
    ASSERT_EQ(ask(device, 40, floatBytes(20.0f)).code, 0);
    EXPECT_EQ(ask(device, 46, floatBytes(19.9f)).code, 0);
    EXPECT_NEAR(device.state().analog.zeroTrimMa, -0.02f, 1e-5);
}

TEST_F(UniversalCommands, PvZeroMakesThePvReadZero) {
    Device& device = addGateway();
    EXPECT_EQ(ask(device, 43).code, 0);
    // The exchange takes a moment of virtual time, so the PV has moved a little.
    EXPECT_NEAR(floatAt(ask(device, 1).data, 1), 0.0f, 4.0f);
}

TEST_F(UniversalCommands, PollAddressChangeByRevision) {
    Device& v5 = addGateway(0, 5, 2);
    EXPECT_EQ(ask(v5, 6, {3}).data, Bytes{3});
    EXPECT_EQ(v5.state().pollAddress, 3);
    EXPECT_FALSE(v5.state().loopCurrentEnabled);
    EXPECT_EQ(ask(v5, 6, {16}).code, 2);

    Device& v7 = addGateway(1, 7, 2);
    EXPECT_EQ(ask(v7, 6, {20, 1}).data, (Bytes{20, 1}));
    EXPECT_EQ(ask(v7, 7).data, (Bytes{20, 1}));
    EXPECT_EQ(ask(v7, 6, {64, 0}).code, 2);
}

TEST_F(UniversalCommands, DeviceVariablesCarryClassUnitValueAndStatus) {
    Device& device = addGateway();
    const ParsedReply r = ask(device, 9, {0, 1, 2, 3, 4, 5});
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

struct RefusalCase {
    const char* what;
    std::uint8_t command;
    Bytes request;
    std::uint8_t code;
};

class Refusal : public SimFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, AnswersTheResponseCodeWithoutData) {
    Device& device = addGateway();
    const ParsedReply r = ask(device, GetParam().command, GetParam().request);
    EXPECT_EQ(r.code, GetParam().code);
    EXPECT_TRUE(r.data.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(RefusalCase{"damping too large", 34, floatBytes(61), 3},
                      RefusalCase{"damping negative", 34, floatBytes(-1), 4},
                      RefusalCase{"fixed current too large", 40, floatBytes(22), 3},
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
    device.state().writeProtect = true;
    EXPECT_EQ(ask(device, 17, Bytes(24, 0x20)).code, 7);
    EXPECT_EQ(ask(device, 191, {0, 5}).code, 7);
    EXPECT_EQ(ask(device, 40, floatBytes(12)).code, 7);
    EXPECT_EQ(ask(device, 12).code, 0);
    EXPECT_EQ(ask(device, 15).data[15], 1);  // the write-protect byte of command 15
}

TEST_F(UniversalCommands, MultidropDeviceKeepsItsCurrentAt4mA) {
    Device& device = addGateway(4);
    EXPECT_EQ(ask(device, 40, floatBytes(12)).code, 11);
    EXPECT_FLOAT_EQ(floatAt(ask(device, 2).data, 0), 4.0f);
}

}  // namespace
}  // namespace kvx::sim::test
