#include <gtest/gtest.h>

#include "sim/process_model.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

// Send commands carry 193 and result commands 194 from device revision 2 on.
class ModbusTests : public SimFixture {
  protected:
    void SetUp() override { device = &addGateway(0, 7, 2); }

    std::uint8_t send(const Bytes& request) { return ask(*device, 193, request).code; }
    ParsedReply result(std::uint8_t selector) { return ask(*device, 194, {selector}); }

    Device* device = nullptr;
};

TEST_F(ModbusTests, ReadCoilsReportsTheFirstCoilInTheLowestBit) {
    EXPECT_EQ(send({1, 0x00, 0x00, 16}), 0);
    const ParsedReply r = result(31);
    EXPECT_EQ(r.data, (Bytes{31, 0, 0x05, 0x00, 0x00, 0x00}));  // coils 0 and 2
    EXPECT_EQ(send({2, 0x00, 0x00, 8}), 0);
    EXPECT_EQ(result(31).data, (Bytes{31, 0, 0xA3, 0x00, 0x00, 0x00}));
}

TEST_F(ModbusTests, WrittenCoilReadsBack) {
    EXPECT_EQ(send({5, 0x00, 0x64, 0xFF, 0x00}), 0);  // coil 100 on
    EXPECT_EQ(result(32).data, (Bytes{32, 0}));
    EXPECT_EQ(send({1, 0x00, 0x64, 16}), 0);
    EXPECT_EQ(result(31).data, (Bytes{31, 0, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(send({5, 0x00, 0x64, 0x12, 0x34}), 0);  // neither on nor off
    EXPECT_EQ(result(32).data, (Bytes{32, 5}));
}

TEST_F(ModbusTests, RegisterWrittenAsOneTypeReadsBackAsAnother) {
    // Unsigned Long 3 2 1 0 puts the least significant byte first; register
    // 0x96 lies in the built-in map's block of settings.
    EXPECT_EQ(send({16, 0x00, 0x96, 13, 0x11, 0x22, 0x33, 0x44}), 0);
    EXPECT_EQ(result(32).data, (Bytes{32, 0}));
    EXPECT_EQ(send({3, 0x00, 0x96, 12}), 0);  // Unsigned Long 0 1 2 3
    EXPECT_EQ(result(12).data, (Bytes{12, 0, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(send({3, 0x00, 0x96, 6}), 0);  // Unsigned Short 0 1: the first register
    EXPECT_EQ(result(6).data, (Bytes{6, 0, 0x44, 0x33}));
    EXPECT_EQ(send({3, 0x00, 0x96, 1}), 0);  // Char 1: its low byte
    EXPECT_EQ(result(1).data, (Bytes{1, 0, 0x33}));
    // Char 0 writes the high byte alone: the gateway reads the register first.
    EXPECT_EQ(send({16, 0x00, 0x96, 0, 0, 0, 0, 0x7F}), 0);
    EXPECT_EQ(send({3, 0x00, 0x96, 12}), 0);
    EXPECT_EQ(result(12).data, (Bytes{12, 0, 0x7F, 0x33, 0x22, 0x11}));
}

TEST_F(ModbusTests, FloatRegistersHoldTheInstrumentsReadingInItsOwnOrder) {
    const std::uint64_t sentAt = nowMs;
    EXPECT_EQ(send({3, 0x00, 0x00, 16}), 0);  // device variable 0 sits at register 0
    const ParsedReply r = result(16);
    ASSERT_EQ(r.data.size(), 6u);
    EXPECT_FLOAT_EQ(floatAt(r.data, 2), primaryValue(device->state(), sentAt));

    // The gateway's float format changes how it decodes, not what the
    // instrument holds: its registers still read right as "Float 0 1 2 3".
    ASSERT_EQ(ask(*device, 191, {5, 1}).code, 0);  // "Float 3 2 1 0"
    const std::uint64_t again = nowMs;
    EXPECT_EQ(send({3, 0x00, 0x00, 16}), 0);
    const float held = floatAt(result(16).data, 2);
    EXPECT_NEAR(held, 50.0f, 30.0f);
    EXPECT_NE(held, primaryValue(device->state(), again));
}

// A data error carries the exception code as its value: 2 illegal data
// address, 3 illegal data value.
TEST_F(ModbusTests, OutcomesOtherThanSuccess) {
    EXPECT_EQ(send({3, 0x00, 0xC7, 16}), 0);  // a float needs registers 199 and 200
    EXPECT_EQ(result(16).data, (Bytes{16, 5, 0, 0, 0, 2}));
    EXPECT_EQ(send({1, 0x00, 0x00, 33}), 0);  // more coils than the result can hold
    EXPECT_EQ(result(31).data, (Bytes{31, 5, 3, 0, 0, 0}));

    device->state().modbus.slaveOnline = false;
    EXPECT_EQ(send({1, 0x00, 0x00, 8}), 0);
    EXPECT_EQ(result(31).data[1], 4);
}

TEST_F(ModbusTests, SlowModbusSideReportsWaitingThenUnfinishedAndIsBusy) {
    device->state().modbus.latencyMs = 10'000;  // each exchange below takes 2 s
    EXPECT_EQ(send({1, 0x00, 0x00, 8}), 0);
    EXPECT_EQ(result(31).data[1], 1);
    EXPECT_EQ(send({1, 0x00, 0x00, 8}), 32);
    nowMs += 2000;
    EXPECT_EQ(result(31).data[1], 2);
    nowMs += 6000;
    EXPECT_EQ(result(31).data, (Bytes{31, 0, 0x05, 0, 0, 0}));
}

TEST_F(ModbusTests, MalformedRequestsAreRefused) {
    EXPECT_EQ(send({4, 0, 0, 1}), 2);              // no such function
    EXPECT_EQ(send({3, 0, 0, 20}), 3);             // no such data type
    EXPECT_EQ(send({16, 0, 0, 16, 0x42}), 5);      // value missing
    EXPECT_EQ(ask(*device, 194, {40}).code, 2);    // no such result selector
    EXPECT_EQ(ask(*device, 132, {0x21}).code, 0);  // 132 is the actuator on revision 2
}

TEST_F(ModbusTests, Revision1UsesCommands132And133) {
    Device& old = addGateway(1, 7, 1);
    EXPECT_EQ(ask(old, 132, {1, 0, 0, 8}).code, 0);
    EXPECT_EQ(ask(old, 133, {31}).data, (Bytes{31, 0, 0x05, 0, 0, 0}));
    EXPECT_EQ(ask(old, 193, {1, 0, 0, 8}).code, 64);
}

}  // namespace
}  // namespace kvx::sim::test
