// The Modbus pass-through tests: send and result pairs against the simulated
// gateway for every function and data type family, and the status texts.
#include "model/modbus_test.h"
#include "model/exchange.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "session/scripted_prompts.h"
#include "tests/model/model_fixture.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Parameterised by the device revision passed to Connect: revisions 2 and up use send and result
// commands 193 and 194, earlier ones 132 and 133.
class ModbusTests : public ModelFixture, public ::testing::WithParamInterface<std::uint8_t> {
  protected:
    std::uint8_t SendNumber() const { return GetParam() >= 2 ? 193 : 132; }
    std::uint8_t ResultNumber() const { return GetParam() >= 2 ? 194 : 133; }
    // The simulated slave's coils and registers, seeded and inspected directly by the tests.
    sim::ModbusImage& image() { return gateway().state().modbus.image; }

    // Runs a send and its result read; both must succeed on the wire.
    std::uint8_t Run(std::uint8_t function, std::int64_t address, std::int64_t dataType,
                     std::int64_t coilCount, std::int64_t intValue, float floatValue) {
        EXPECT_EQ(
            SendModbusTest(context, function, address, dataType, coilCount, intValue, floatValue),
            STATUS_SUCCESS);
        // 0xEE stays if the result read leaves the status unwritten, so a missing status cannot
        // pass as success.
        std::uint8_t testStatus = 0xEE;
        EXPECT_EQ(ReadModbusTestResult(context, value, floatResult, testStatus), STATUS_SUCCESS);
        return testStatus;
    }

    // The result outputs persist across Runs. Tests preset them to 0x5555 to see whether a read
    // overwrote them.
    std::int64_t value = 0;
    float floatResult = 0;
};

TEST_P(ModbusTests, SendCommandsCarryFunctionAddressAndOperands) {
    Connect(7, GetParam());
    struct Case {
        std::uint8_t function;
        std::int64_t address;
        std::int64_t dataType;
        std::int64_t coilCount;
        std::int64_t intValue;
        float floatValue;
        Bytes data;
    };
    // A payload is the function byte and a big-endian address, followed by one of three things.
    // Reads carry the coil count or data type (17 = 0x11). A single coil write carries its 16-bit
    // value. A register write carries the data type, then a 32-bit big-endian integer, or for a
    // float type (16) the float: 1.5 becomes 3F C0 00 00.
    const Case cases[] = {
        {1, 100, 0, 16, 0, 0, {0x01, 0x00, 0x64, 0x10}},
        {2, 7, 0, 8, 0, 0, {0x02, 0x00, 0x07, 0x08}},
        {3, 0x1234, 17, 0, 0, 0, {0x03, 0x12, 0x34, 0x11}},
        {5, 9, 0, 0, 0xFF00, 0, {0x05, 0x00, 0x09, 0xFF, 0x00}},
        {16, 200, 12, 0, 0x12345678, 0, {0x10, 0x00, 0xC8, 0x0C, 0x12, 0x34, 0x56, 0x78}},
        {16, 200, 16, 0, 0x12345678, 1.5f, {0x10, 0x00, 0xC8, 0x10, 0x3F, 0xC0, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // Cleared per case so Sent holds only this case's one frame.
        ClearWire();
        EXPECT_EQ(SendModbusTest(context, c.function, c.address, c.dataType, c.coilCount,
                                 c.intValue, c.floatValue),
                  STATUS_SUCCESS);
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent()[0].number, SendNumber());
        EXPECT_EQ(Sent()[0].data, c.data) << static_cast<int>(c.function);
    }
}

TEST_P(ModbusTests, CoilsAndInputsReadTheFirstByteAsLeastSignificant) {
    Connect(7, GetParam());
    // 0x01000105 puts coils 0 to 7 in the low byte: 0x05 (coils 0 and 2 already on), 0x01 for coil
    // 8, and 0x01 in the top byte for coil 24.
    image().coils[8] = true;
    image().coils[24] = true;
    EXPECT_TRUE(IsTestSuccess(Run(MODBUS_READ_COILS, 0, 0, 32, 0, 0)));
    EXPECT_EQ(value, 0x01000105);
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[1].number, ResultNumber());
    // The result read for this 32-coil read carries 31.
    EXPECT_EQ(Sent()[1].data, Bytes{31});

    EXPECT_TRUE(IsTestSuccess(Run(MODBUS_READ_DISCRETE_INPUTS, 0, 0, 8, 0, 0)));
    EXPECT_EQ(value, 0xA3);
    // Coil and input values are shown in hex.
    EXPECT_EQ(ModbusTestValueText(MODBUS_READ_DISCRETE_INPUTS, 0, value, 0),
              "执行成功，读取的数据为：0xA3");
}

TEST_P(ModbusTests, RegisterReadsDecodeEveryDataTypeFamily) {
    Connect(7, GetParam());
    struct Case {
        std::uint8_t dataType;
        std::uint32_t raw;
        std::int64_t value;
    };
    // Signed types sign-extend their raw bits and unsigned ones zero-extend: 0xFF is -1 as type 0
    // but 255 as type 2, and 0xFFFFFFFE is -2 as type 8 but 4294967294 as type 12.
    const Case cases[] = {
        {0, 0xFF, -1},
        {1, 0x80, -128},
        {2, 0xFF, 255},
        {3, 0x7F, 127},
        {4, 0xFFFF, -1},
        {5, 0x8000, -32768},
        {6, 0xFFFF, 65535},
        {7, 0x1234, 0x1234},
        {8, 0xFFFFFFFE, -2},
        {9, 0x80000000, -2147483648LL},
        {12, 0xFFFFFFFE, 4294967294LL},
        {15, 0x01020304, 0x01020304},
    };
    constexpr std::uint16_t kAddress = 100;
    for (const Case& c : cases) {
        ClearWire();
        // writeValue stores the raw bits in the data type's own layout, so each case tests
        // decoding rather than byte order.
        ASSERT_TRUE(image().writeValue(kAddress, c.dataType, c.raw));
        value = 0x5555;
        EXPECT_TRUE(
            IsTestSuccess(Run(MODBUS_READ_HOLDING_REGISTER, kAddress, c.dataType, 0, 0, 0)));
        EXPECT_EQ(value, c.value) << static_cast<int>(c.dataType);
        ASSERT_EQ(Sent().size(), 2u);
        // For a register read, the result command carries the data type.
        EXPECT_EQ(Sent()[1].data, Bytes{c.dataType}) << "ReadTestResult_ with the data type";
    }
    // The float types deliver into floatResult and must leave the integer output untouched.
    for (const std::uint8_t dataType : {16, 17, 18, 19}) {
        ASSERT_TRUE(image().writeValue(kAddress, dataType, std::bit_cast<std::uint32_t>(-2.5f)));
        value = 0x5555;
        EXPECT_TRUE(IsTestSuccess(Run(MODBUS_READ_HOLDING_REGISTER, kAddress, dataType, 0, 0, 0)));
        EXPECT_EQ(floatResult, -2.5f) << static_cast<int>(dataType);
        EXPECT_EQ(value, 0x5555) << "the integer stays untouched";
    }
}

TEST_P(ModbusTests, WritesReachTheSlave) {
    Connect(7, GetParam());
    value = 0x5555;
    EXPECT_TRUE(IsTestSuccess(Run(MODBUS_WRITE_SINGLE_COIL, 3, 0, 0, kCoilOn, 0)));
    EXPECT_TRUE(image().coils[3]);
    // The result read after this coil write carries 32.
    EXPECT_EQ(Sent().back().data, Bytes{32});
    EXPECT_TRUE(IsTestSuccess(Run(MODBUS_WRITE_SINGLE_COIL, 3, 0, 0, kCoilOff, 0)));
    EXPECT_FALSE(image().coils[3]);

    // An integer type (13) stores the integer and ignores the float, and a float type (19) stores
    // 9.0 and ignores the integer.
    EXPECT_TRUE(IsTestSuccess(Run(MODBUS_WRITE_REGISTER, 150, 13, 0, 0xDEADBEEF, 9.0f)));
    std::uint32_t raw = 0;
    ASSERT_TRUE(image().readValue(150, 13, raw));
    EXPECT_EQ(raw, 0xDEADBEEFu);
    EXPECT_TRUE(IsTestSuccess(Run(MODBUS_WRITE_REGISTER, 150, 19, 0, 0xDEADBEEF, 9.0f)));
    ASSERT_TRUE(image().readValue(150, 19, raw));
    EXPECT_EQ(std::bit_cast<float>(raw), 9.0f);
    // Type 4 stores -2 as the 16-bit 0xFFFE.
    EXPECT_TRUE(IsTestSuccess(Run(MODBUS_WRITE_REGISTER, 160, 4, 0, -2, 0)));
    ASSERT_TRUE(image().readValue(160, 4, raw));
    EXPECT_EQ(raw, 0xFFFEu);
    EXPECT_EQ(value, 0x5555) << "writes leave the value untouched";
}

TEST_P(ModbusTests, GatewayStatusesOfAnUnfinishedOrFailedTest) {
    Connect(7, GetParam());
    // The result is read once, right after the send: a slow slave is not waited for.
    gateway().state().modbus.latencyMs = 60'000;
    const std::uint8_t status = Run(MODBUS_READ_COILS, 0, 0, 8, 0, 0);
    // A test read too early reports 1 or 2, and neither counts as success.
    EXPECT_TRUE(status == 1 || status == 2) << static_cast<int>(status);
    EXPECT_FALSE(IsTestSuccess(status));
    gateway().state().modbus.latencyMs = 0;

    gateway().state().modbus.slaveOnline = false;
    EXPECT_EQ(Run(MODBUS_READ_COILS, 0, 0, 8, 0, 0), 4);
    gateway().state().modbus.slaveOnline = true;
    // A 32-bit type at address 255 runs past the slave image, so the gateway reports 5.
    EXPECT_EQ(Run(MODBUS_READ_HOLDING_REGISTER, 255, 8, 0, 0, 0), 5) << "past the image";
}

TEST_P(ModbusTests, UnknownFunctionOrOperandsThatDoNotFitSendNothing) {
    Connect(7, GetParam());
    struct Case {
        std::uint8_t function;
        std::int64_t address;
        std::int64_t dataType;
        std::int64_t coilCount;
        std::int64_t intValue;
    };
    // Each of these is refused before anything is sent: SendModbusTest returns kTestNotSent and
    // the wire stays empty.
    const Case cases[] = {
        {4, 0, 0, 1, 0},           // no such test function
        {1, 70000, 0, 8, 0},       // address beyond 16 bits
        {3, -1, 0, 0, 0},          // negative address
        {2, 0, 0, 256, 0},         // coil count beyond a byte
        {3, 0, 20, 0, 0},          // no such data type
        {5, 0, 0, 0, 0x10000},     // coil value beyond 16 bits
        {16, 0, 4, 0, 40000},      // too large for "Short 0 1"
        {16, 0, 6, 0, -1},         // negative for "Unsigned Short 0 1"
        {16, 0, 0, 0, 128},        // too large for "Char 0"
        {16, 0, 12, 0, 1LL << 32}  // beyond 32 bits
    };
    for (const Case& c : cases) {
        // A valid send first: the refused one must not leave it to be read.
        ASSERT_EQ(SendModbusTest(context, MODBUS_READ_COILS, 0, 0, 8, 0, 0), STATUS_SUCCESS);
        ClearWire();
        EXPECT_EQ(
            SendModbusTest(context, c.function, c.address, c.dataType, c.coilCount, c.intValue, 0),
            kTestNotSent);
        std::uint8_t testStatus = 0;
        EXPECT_EQ(ReadModbusTestResult(context, value, floatResult, testStatus), kTestNotSent);
        EXPECT_TRUE(Sent().empty()) << static_cast<int>(c.function);
    }
}

TEST_P(ModbusTests, FailedCommandsPassTheirStatusThrough) {
    Connect(7, GetParam());
    // Silence on every attempt exhausts the retries, so the send reports STATUS_NO_REPLY.
    gateway().faults().inject(sim::Fault::Silence, kExchangeAttempts);
    EXPECT_EQ(SendModbusTest(context, MODBUS_READ_COILS, 0, 0, 8, 0, 0), STATUS_NO_REPLY);
    // A response code of 5 injected on the result read comes back as the read's return value.
    gateway().faults().inject(sim::Fault::ResponseCode, 1, 5);
    std::uint8_t testStatus = 0;
    EXPECT_EQ(ReadModbusTestResult(context, value, floatResult, testStatus), 5);
}

// Runs every ModbusTests case with device revisions 1 and 2.
INSTANTIATE_TEST_SUITE_P(BothNumberings, ModbusTests, ::testing::Values(1, 2));

TEST(ModbusTestTexts, StatusTextsAndIcons) {
    struct Case {
        std::uint8_t status;
        std::string_view text;
        MessageIcon icon;
    };
    const Case cases[] = {
        {0, "执行成功！", MessageIcon::Information},
        {3, "执行成功！", MessageIcon::Information},
        {1, "错误：等待发送至modbus！", MessageIcon::None},
        {2, "错误：Modbus未完成通讯！", MessageIcon::None},
        {4, "错误：Modbus通讯超时！", MessageIcon::None},
        {5, "错误:Modbus数据错误！", MessageIcon::None},
        {6, "错误: 未知错误！", MessageIcon::None},
        {255, "错误: 未知错误！", MessageIcon::None},
    };
    ScriptedPrompts prompts;
    for (const Case& c : cases) {
        EXPECT_EQ(TestStatusMessageOf(c.status).text, c.text);
        EXPECT_EQ(TestStatusMessageOf(c.status).icon, c.icon);
        // TestStatusText shows the message through the prompts, and ScriptedPrompts records it for
        // inspection.
        TestStatusText(prompts, c.status);
        ASSERT_FALSE(prompts.Asked().empty());
        EXPECT_EQ(prompts.Asked().back().text, c.text);
        EXPECT_EQ(prompts.Asked().back().icon, c.icon);
        // IsTestSuccess holds exactly for the statuses shown with the information icon.
        EXPECT_EQ(IsTestSuccess(c.status), c.icon == MessageIcon::Information);
    }
}

TEST(ModbusTestTexts, DataTypesInListOrderAndCommandNames) {
    const auto types = ModbusDataTypes();
    ASSERT_EQ(types.size(), 20u);
    for (std::size_t i = 0; i < types.size(); ++i) {
        // Each data type's code equals its position in the list, from 0 to 19.
        EXPECT_EQ(types[i].code, i);
    }
    EXPECT_EQ(types[0].text, "Char 0");
    EXPECT_EQ(types[7].text, "Unsigned Short 1 0");
    EXPECT_EQ(types[11].text, "Long 2 3 0 1");
    EXPECT_EQ(types[14].text, "Unsigned Long 1 0 3 2");
    EXPECT_EQ(types[17].text, "Float 3 2 1 0");
    // Result command names pad the data type to two digits, and an out-of-range type gives an
    // empty name.
    EXPECT_EQ(ModbusResultCommandName(MODBUS_READ_HOLDING_REGISTER, 17), "ReadTestResult_17");
    EXPECT_EQ(ModbusResultCommandName(MODBUS_READ_HOLDING_REGISTER, 3), "ReadTestResult_03");
    EXPECT_EQ(ModbusResultCommandName(MODBUS_READ_HOLDING_REGISTER, 20), "");
    // The send name depends on the data type, and an unknown function gives an empty name.
    EXPECT_EQ(ModbusSendCommandName(MODBUS_WRITE_REGISTER, 15), "TestModbus_16_WriteULong");
    EXPECT_EQ(ModbusSendCommandName(MODBUS_WRITE_REGISTER, 16), "TestModbus_16_WriteFloat");
    EXPECT_EQ(ModbusSendCommandName(4, 0), "");
}

TEST(ModbusTestTexts, ReadValuesAsThePageShowsThem) {
    EXPECT_EQ(ModbusTestValueText(MODBUS_READ_COILS, 0, 5, 0), "执行成功，读取的数据为：0x5");
    // Coil values print as 32-bit hex, so -1 becomes 0xFFFFFFFF. Float types print with six
    // decimals and integer types in decimal.
    EXPECT_EQ(ModbusTestValueText(MODBUS_READ_COILS, 0, -1, 0),
              "执行成功，读取的数据为：0xFFFFFFFF");
    EXPECT_EQ(ModbusTestValueText(MODBUS_READ_HOLDING_REGISTER, 17, 0, -2.5f),
              "执行成功，读取的数据为：-2.500000");
    EXPECT_EQ(ModbusTestValueText(MODBUS_READ_HOLDING_REGISTER, 6, 65535, 0),
              "执行成功，读取的数据为：65535");
    EXPECT_EQ(ModbusTestValueText(MODBUS_READ_HOLDING_REGISTER, 4, -1, 0),
              "执行成功，读取的数据为：-1");
}

}  // namespace
}  // namespace kvx::test
