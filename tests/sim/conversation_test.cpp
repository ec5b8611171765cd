// The engine talks to simulated gateways on the virtual clock: identification
// of every universal revision, universal and device-specific commands, a
// multidrop loop and the statuses of a faulty line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/field_codecs.h"
#include "engine/hart_engine.h"
#include "sim/loop.h"
#include "sim/packed_ascii.h"
#include "tests/support/sim_link.h"

namespace kvx::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records what the engine reports to its host: it counts commands and errors, and returns whatever
// poll address a test stores. pollAddress stays -1 until connect sets it, and the other callbacks
// ignore their input.
class CountingHost : public EngineHost {
  public:
    std::int32_t pollAddress = -1;
    std::uint64_t commands = 0;
    std::uint64_t errors = 0;

    std::int32_t currentPollAddress() const override { return pollAddress; }
    void countCommand() override { ++commands; }
    void countError() override { ++errors; }
    void announceStatistics() override {}
    void noteDeviceStatus(std::uint8_t /*status*/) override {}
};

// The gateway settings "ReadParamGroup9" brings, in the order of its values.
struct Setting {
    const char* name;
    std::int32_t type;
    std::int32_t length;
    std::uint8_t index;
};
// Each entry's index is stored in its own index variable and sent in the group request; name, type
// and length describe the variable the matching reply value is read into.
constexpr Setting kGroup9[] = {
    {"D_OP_MODE", 4, 1, 3},     {"MODBUS_ADDR", 2, 1, 80},   {"D_BAUDRATE", 4, 1, 0},
    {"D_PARITY", 4, 1, 1},      {"D_STOP_BITS", 4, 1, 2},    {"D_FLOAT_FORMAT", 4, 1, 5},
    {"D_PV_SOURCE", 4, 1, 4},   {"D_PV_REMOTE_OP", 4, 1, 6}, {"D_PV_R_REG_U", 2, 2, 41},
    {"D_PV_R_REG_L", 2, 2, 40}, {"D_STATUS_REG", 2, 2, 42},  {"D_STATUS_BITS", 4, 1, 21},
    {"D_STATUS_CMD", 4, 1, 8},  {"D_VALID_DVNUM", 4, 1, 81}, {"D_DV_CMD", 4, 1, 7},
};
// With the pattern "INDEX_COMBINE2x_0" the index variables become INDEX_COMBINE20_0 through
// INDEX_COMBINE25_0, because the 'x' is replaced by the position.
constexpr Setting kGroup10[] = {
    {"D_SUR0", 3, 4, 100},         {"D_SUL0", 3, 4, 101},    {"D_MIN_SPAN0", 3, 4, 102},
    {"D_DEFAULT_UNIT0", 4, 1, 15}, {"D_DV_ADDR0", 2, 2, 58}, {"D_SCALING0", 3, 4, 118},
};

// Builds a simulated loop, a link over it and an engine over the link and a CountingHost, then
// offers helpers to add gateways, read and write engine variables and define the gateway's
// commands.
class Conversation : public ::testing::Test {
  protected:
    // Adds a simulated device with the given poll address and revisions to the loop and returns
    // it.
    Device& addGateway(std::uint8_t pollAddress, std::uint8_t hartRevision,
                       std::uint8_t deviceRevision = 2) {
        DeviceSetup setup;
        setup.pollAddress = pollAddress;
        setup.hartRevision = hartRevision;
        setup.deviceRevision = deviceRevision;
        Device* device = loop.addDevice(setup);
        EXPECT_NE(device, nullptr);
        return *device;
    }

    Bytes var(const std::string& name) const {
        // Unknown variables and variables not yet filled both give an empty result, so uintVar
        // gives 0 and textVar gives an empty string.
        const HartVar* v = engine.store().FindVar(name);
        if (v == nullptr || !v->valid) {
            return {};
        }
        return Bytes(v->value.begin(), v->value.begin() + v->size);
    }
    // Builds the value from the last byte down, so it reads the bytes as little-endian; for
    // example, D_YEAR bytes {0xE9, 0x07} give 0x07E9 = 2025.
    std::uint32_t uintVar(const std::string& name) const {
        const Bytes b = var(name);
        std::uint32_t value = 0;
        for (std::size_t i = b.size(); i > 0; --i) {
            value = value << 8 | b[i - 1];
        }
        return value;
    }
    float floatVar(const std::string& name) const {
        const Bytes b = var(name);
        float value = 0;
        // Only a value of exactly four bytes is copied, in the host's byte order; any other size
        // gives 0.
        if (b.size() == 4) {
            std::memcpy(&value, b.data(), 4);
        }
        return value;
    }
    std::string textVar(const std::string& name) const {
        const Bytes b = var(name);
        // Text stops at the first zero byte, or at the end if there is none.
        return std::string(b.begin(), std::find(b.begin(), b.end(), 0));
    }
    void setVar(const std::string& name, const Bytes& bytes) {
        // The variable's name goes into the failure message unless the engine reports Stored.
        ASSERT_EQ(engine.SetVar(name, bytes), SetVarResult::Stored) << name;
    }
    void setFloat(const std::string& name, float value) {
        Bytes bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        setVar(name, bytes);
    }
    void defineVar(const std::string& name, std::int32_t type, std::int32_t size,
                   const Bytes& value) {
        ASSERT_TRUE(engine.DefineVar(name, type, size, value)) << name;
    }

    // The part of the gateway's command set these conversations use, in the
    // numbers and group layouts of its device revision.
    void defineGatewayCommands(std::uint8_t deviceRevision) {
        // Device revision 2 and later use commands 190 and 191; earlier revisions use 129 and 130.
        const bool v2 = deviceRevision >= 2;
        const std::int32_t read = v2 ? 190 : 129;
        const std::int32_t write = v2 ? 191 : 130;
        defineVar("INDEX_COMBINE", 2, 1, {0});
        defineVar("D_ENUM_TMP", 4, 1, {0});
        defineVar("D_FLOAT_TMP", 3, 4, {0, 0, 0, 0});
        // Each item repeats the name, type and size given to defineVar just above.
        const CommandItem index{"INDEX_COMBINE", 2, 1};
        const CommandItem enumValue{"D_ENUM_TMP", 4, 1};
        const CommandItem floatValue{"D_FLOAT_TMP", 3, 4};
        // Several definitions share one command number; the tests choose among them by passing the
        // name to ExecuteOnCurrentDevice.
        define(read, {index}, {index, enumValue}, "ReadParamEnum1");
        define(read, {index}, {index, floatValue}, "ReadParamFloat");
        define(write, {index, enumValue}, {index, enumValue}, "WriteParamEnum1");
        define(write, {index, floatValue}, {index, floatValue}, "WriteParamFloat");
        // With the pattern "INDEX_COMBINE" there is no 'x', so the position is appended, giving
        // INDEX_COMBINE0 through INDEX_COMBINE14.
        defineGroup(read, "ReadParamGroup9", "INDEX_COMBINE", kGroup9, v2);
        defineGroup(read, "ReadParamGroup10", "INDEX_COMBINE2x_0", kGroup10, v2);
    }

    void define(std::int32_t number, std::vector<CommandItem> request,
                std::vector<CommandItem> response, const char* name) {
        ASSERT_TRUE(engine.DefineCommand(number, request, response, name)) << name;
    }

    template <std::size_t N>
    void defineGroup(std::int32_t number, const char* name, const std::string& indexPattern,
                     const Setting (&values)[N], bool interleaved) {
        std::vector<std::string> indexNames;
        for (std::size_t k = 0; k < N; ++k) {
            std::string n = indexPattern;
            const auto x = n.find('x');
            // Replaces the first 'x' with the position, or appends the position if the pattern has
            // no 'x'.
            n = x == std::string::npos ? n + std::to_string(k) : n.replace(x, 1, std::to_string(k));
            indexNames.push_back(n);
            // The index byte for this position is the value of the new variable, so the request
            // sends it unchanged.
            defineVar(n, 2, 1, {values[k].index});
        }
        std::vector<CommandItem> request, indices, settings, response;
        for (std::size_t k = 0; k < N; ++k) {
            request.push_back({indexNames[k], 2, 1});
            settings.push_back({values[k].name, values[k].type, values[k].length});
        }
        // Interleaved replies (device revision 2 and later) go index0, value0, index1, value1 and
        // so on; the other layout lists all indices and then all values.
        if (interleaved) {
            for (std::size_t k = 0; k < N; ++k) {
                response.push_back(request[k]);
                response.push_back(settings[k]);
            }
        } else {
            response = request;
            response.insert(response.end(), settings.begin(), settings.end());
        }
        define(number, request, response, name);
    }

    // Identifies the device at the address, makes it the current one and
    // defines the gateway's commands, as a connection does. Until some command
    // is defined at run time the engine runs none but identification.
    void connect(std::uint8_t pollAddress) {
        // Identification at the address must succeed first, because D_DEV_REV, which selects the
        // command numbers, is filled from its reply.
        ASSERT_EQ(engine.ExecuteCommand(pollAddress, 0), STATUS_SUCCESS);
        host.pollAddress = pollAddress;
        defineGatewayCommands(static_cast<std::uint8_t>(uintVar("D_DEV_REV")));
    }

    // Members are built in declaration order, so the loop exists before the link that takes it,
    // and the link and host exist before the engine.
    Loop loop;
    kvx::test::SimLink link{loop};
    CountingHost host;
    HartEngine engine{link, host};
};

class Identification : public Conversation, public ::testing::WithParamInterface<int> {};

TEST_P(Identification, FindsTheGatewayOfEachUniversalRevision) {
    // The parameter is the universal revision the simulated gateway reports.
    const auto revision = static_cast<std::uint8_t>(GetParam());
    addGateway(2, revision);
    const std::uint64_t start = link.tickMs();
    ASSERT_EQ(engine.ExecuteCommand(2, 0), STATUS_SUCCESS);
    EXPECT_EQ(uintVar("D_HART_REV"), revision);
    EXPECT_EQ(uintVar("D_DEV_REV"), 2u);
    EXPECT_EQ(uintVar("D_HW_REV"), 2u);
    EXPECT_EQ(uintVar("D_POLL_ADDR"), 2u);
    // The long address is stored as text, with each byte written in hex and followed by a space.
    EXPECT_EQ(textVar("D_LONG_ADDR"), "E6 A1 2B 00 01 ");
    EXPECT_TRUE(engine.link().slot(2).IsIdentified());
    EXPECT_TRUE(link.errors().empty());
    // 12 or 17 data bytes never reach the 29 bytes of a full identity reply:
    // reception then runs to its timeout of 11 × 29 + 256 ms.
    const std::uint64_t elapsed = link.tickMs() - start;
    // The timeout is 11 × 29 + 256 = 575 ms: revisions 5 and 6 exceed it, and revision 7 ends
    // sooner because its reply is full length.
    EXPECT_EQ(elapsed > 11 * 29 + 256, revision < 7) << elapsed;
}

INSTANTIATE_TEST_SUITE_P(Revisions, Identification, ::testing::Values(5, 6, 7));

class UniversalConversation : public Conversation, public ::testing::WithParamInterface<int> {};

TEST_P(UniversalConversation, ReadsAndWritesTheHartParameters) {
    const auto revision = static_cast<std::uint8_t>(GetParam());
    Device& device = addGateway(0, revision);
    connect(0);
    // Each universal command must succeed in turn; together they fill the variables checked below.
    for (int command : {1, 2, 3, 7, 12, 13, 14, 15, 16, 20, 50}) {
        EXPECT_EQ(engine.ExecuteOnCurrentDevice(command), STATUS_SUCCESS) << command;
    }
    EXPECT_EQ(uintVar("D_PVUNIT"), 12u);
    EXPECT_FLOAT_EQ(floatVar("D_PV_UPPER"), 100.0f);
    EXPECT_EQ(UnpackAscii(var("D_TAG_PKD")), "KVX2208");
    EXPECT_EQ(uintVar("D_YEAR"), 2024u);
    EXPECT_EQ(uintVar("D_ASSEM_NUM"), 220801u);
    EXPECT_EQ(textVar("D_LONG_TAG"), "KVX-2208 simulated gateway");
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(2), STATUS_SUCCESS);
    // The analog value follows the percent of range, mapped from 4 to 20; for example, 50 percent
    // gives 4 + 16 × 50 / 100 = 12.
    EXPECT_NEAR(floatVar("D_ANALOG"), 4 + 16 * floatVar("D_PV_PERCENT") / 100, 1e-4);

    Bytes tag(6);
    packAscii("FT-7", tag.data(), tag.size());
    setVar("D_TAG_PKD", tag);
    setVar("D_DAY", {1});
    setVar("D_MONTH", {3});
    setVar("D_YEAR", {0xE9, 0x07});  // 2025
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(18), STATUS_SUCCESS);
    EXPECT_EQ(device.state().config.tag,
              (std::array<std::uint8_t, 6>{tag[0], tag[1], tag[2], tag[3], tag[4], tag[5]}));
    // The year 2025 is stored as 2025 − 1900 = 125.
    EXPECT_EQ(device.state().config.date, (std::array<std::uint8_t, 3>{1, 3, 125}));

    setVar("D_PVUNIT", {7});  // bar: the device converts the range itself
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(44), STATUS_SUCCESS);
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(15), STATUS_SUCCESS);
    // Command 15 reads the range again: the upper value that read 100 in unit 12 now reads 1.0 in
    // unit 7.
    EXPECT_NEAR(floatVar("D_PV_UPPER"), 1.0f, 1e-5);

    setFloat("D_AO_LOOP", 12.0f);
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(40), STATUS_SUCCESS);
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(2), STATUS_SUCCESS);
    // After command 40 sets the loop to 12.0, command 2 reads the same analog value back.
    EXPECT_FLOAT_EQ(floatVar("D_ANALOG"), 12.0f);
    EXPECT_EQ(host.errors, 0u);
}

TEST_P(UniversalConversation, PollAddressCommandFollowsTheRevision) {
    const auto revision = static_cast<std::uint8_t>(GetParam());
    Device& device = addGateway(0, revision);
    connect(0);
    setVar("D_POLL_ADDR", {4});
    if (revision >= 6) {
        setVar("D_LOOP_CUR_MODE", {0});
    }
    // Clearing the records makes command 6's request the first recorded sent frame.
    link.clearRecords();
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(6), STATUS_SUCCESS);
    EXPECT_EQ(device.state().pollAddress, 4);
    // After setting poll address 4, loop current is off on every tested revision.
    EXPECT_FALSE(device.state().loopCurrentEnabled);
    const Bytes sent = link.sentFrames().at(0).bytes;
    EXPECT_EQ(sent[12], revision >= 6 ? 2 : 1);  // byte count of the request
}

INSTANTIATE_TEST_SUITE_P(Revisions, UniversalConversation, ::testing::Values(5, 6, 7));

class DeviceSpecific : public Conversation, public ::testing::WithParamInterface<int> {};

TEST_P(DeviceSpecific, ReadsTheGroupsAndWritesByIndex) {
    const auto deviceRevision = static_cast<std::uint8_t>(GetParam());
    Device& device = addGateway(0, 7, deviceRevision);
    connect(0);
    // These are the same numbers defineGatewayCommands picked for this revision.
    const std::int32_t read = deviceRevision >= 2 ? 190 : 129;
    const std::int32_t write = deviceRevision >= 2 ? 191 : 130;

    ASSERT_EQ(engine.ExecuteOnCurrentDevice(read, "ReadParamGroup9"), STATUS_SUCCESS);
    EXPECT_EQ(uintVar("D_BAUDRATE"), 3u);
    EXPECT_EQ(uintVar("MODBUS_ADDR"), 1u);
    EXPECT_EQ(uintVar("D_PV_R_REG_U"), 22u);
    EXPECT_EQ(uintVar("D_STATUS_REG"), 30u);
    EXPECT_EQ(uintVar("D_VALID_DVNUM"), 6u);
    EXPECT_EQ(uintVar("D_DV_CMD"), 3u);
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(read, "ReadParamGroup10"), STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(floatVar("D_SUR0"), 100.0f);
    EXPECT_FLOAT_EQ(floatVar("D_SCALING0"), 1.0f);
    EXPECT_EQ(uintVar("D_DEFAULT_UNIT0"), 12u);

    // Index 0 belongs to D_BAUDRATE in kGroup9, so the later group read shows the written 5 there.
    setVar("INDEX_COMBINE", {0});
    setVar("D_ENUM_TMP", {5});
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(write, "WriteParamEnum1"), STATUS_SUCCESS);
    EXPECT_EQ(device.state().config.settings.raw(0), 5u);
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(read, "ReadParamGroup9"), STATUS_SUCCESS);
    EXPECT_EQ(uintVar("D_BAUDRATE"), 5u);

    // Index 118 belongs to D_SCALING0 in kGroup10.
    setVar("INDEX_COMBINE", {118});
    setFloat("D_FLOAT_TMP", 2.5f);
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(write, "WriteParamFloat"), STATUS_SUCCESS);
    // D_FLOAT_TMP is cleared before the read, so reading 2.5 shows the value came back from the
    // device.
    setFloat("D_FLOAT_TMP", 0.0f);
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(read, "ReadParamFloat"), STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(floatVar("D_FLOAT_TMP"), 2.5f);

    // A value the gateway refuses comes back as its response code.
    setVar("INDEX_COMBINE", {0});
    setVar("D_ENUM_TMP", {9});
    // The engine returns the gateway's response code 3 in place of STATUS_SUCCESS, and the stored
    // setting stays at 5.
    EXPECT_EQ(engine.ExecuteOnCurrentDevice(write, "WriteParamEnum1"), 3);
    EXPECT_EQ(device.state().config.settings.raw(0), 5u);

    // Index 230 is in neither group, and revision 2 or later answers it with 1 where earlier
    // revisions answer 0.
    setVar("INDEX_COMBINE", {230});
    ASSERT_EQ(engine.ExecuteOnCurrentDevice(read, "ReadParamEnum1"), STATUS_SUCCESS);
    EXPECT_EQ(uintVar("D_ENUM_TMP"), deviceRevision >= 2 ? 1u : 0u);
    EXPECT_EQ(host.errors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Revisions, DeviceSpecific, ::testing::Values(1, 2));

// Three gateways share one loop, each tagged "GW" plus its address. Each must be identified with
// command 0 before command 13 reads its tag.
TEST_F(Conversation, MultidropLoopAnswersEachAddress) {
    const std::uint8_t addresses[] = {0, 3, 7};
    for (std::uint8_t a : addresses) {
        Device& device = addGateway(a, 7);
        packAscii("GW" + std::to_string(a), device.state().config.tag.data(), 6);
    }
    connect(0);
    for (std::uint8_t a : addresses) {
        ASSERT_EQ(engine.ExecuteCommand(a, 0), STATUS_SUCCESS) << int{a};
        ASSERT_EQ(engine.ExecuteCommand(a, 13), STATUS_SUCCESS) << int{a};
        EXPECT_EQ(UnpackAscii(var("D_TAG_PKD")), "GW" + std::to_string(a));
    }
    EXPECT_EQ(engine.ExecuteCommand(5, 0), STATUS_NO_REPLY);
    // Address 5 never answered identification, so the engine refuses command 13 for it without
    // adding another error text; the one recorded error comes from the identification attempt.
    EXPECT_EQ(engine.ExecuteCommand(5, 13), STATUS_NOT_IDENTIFIED);
    EXPECT_EQ(link.errors(), std::vector<std::string>{"从机没有响应！"});
}

struct FaultCase {
    Fault fault;
    std::uint32_t amount;
    CommStatus status;
    const char* error;  // nullptr: nothing reported
};

class FaultyLine : public Conversation, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultyLine, GivesTheStatusAndTextTheEngineSpecifies) {
    Device& device = addGateway(0, 7);
    connect(0);
    link.clearRecords();
    // The fault is applied to one reply, with amount as its parameter; for example, a delay of
    // 2000 for LateReply or 3 for Truncated.
    device.faults().inject(GetParam().fault, 1, GetParam().amount);
    EXPECT_EQ(engine.ExecuteOnCurrentDevice(1), GetParam().status);
    const std::vector<std::string> expected = GetParam().error != nullptr
                                                  ? std::vector<std::string>{GetParam().error}
                                                  : std::vector<std::string>{};
    EXPECT_EQ(link.errors(), expected);
    // The host counts one error exactly when IsCommFailure treats the status as a failure.
    EXPECT_EQ(host.errors, IsCommFailure(GetParam().status) ? 1u : 0u);
    // The line is sound again for the next command.
    EXPECT_EQ(engine.ExecuteOnCurrentDevice(1), STATUS_SUCCESS);
}

// The ResponseCode case returns the device's code 0x88 itself as the status. Noise before the
// reply and bytes after it still give success. Cases are named case0 to case7 by position.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyLine,
    ::testing::Values(FaultCase{Fault::Silence, 0, STATUS_NO_REPLY, "从机没有响应！"},
                      FaultCase{Fault::LateReply, 2000, STATUS_NO_REPLY, "从机没有响应！"},
                      FaultCase{Fault::BadChecksum, 0, STATUS_REPLY_INVALID, "校验和错误！"},
                      FaultCase{Fault::Truncated, 3, STATUS_REPLY_INVALID, "接收数据小于预期数！"},
                      FaultCase{Fault::Busy, 0, STATUS_DEVICE_BUSY, nullptr},
                      FaultCase{Fault::ResponseCode, 0x88, 0x88, nullptr},
                      FaultCase{Fault::NoiseBefore, 0, STATUS_SUCCESS, nullptr},
                      FaultCase{Fault::TrailingBytes, 0, STATUS_SUCCESS, nullptr}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Conversation, BurstFrameIsAcceptedAndFlagged) {
    Device& device = addGateway(0, 7);
    connect(0);
    // The gateway answers the next request with a burst-delimited frame.
    device.faults().inject(Fault::BurstDelimiter);
    EXPECT_EQ(engine.ExecuteOnCurrentDevice(1), STATUS_SUCCESS);
    EXPECT_TRUE(engine.link().burstFlag());
    EXPECT_EQ(engine.ExecuteOnCurrentDevice(1), STATUS_SUCCESS);
    // The next normal reply clears the burst flag, so it describes only the latest reply.
    EXPECT_FALSE(engine.link().burstFlag());
}

}  // namespace
}  // namespace kvx::sim::test
