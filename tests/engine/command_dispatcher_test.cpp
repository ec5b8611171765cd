/*
 * Exercises how the engine dispatches commands by number or name: what may run before
 * identification or before any runtime command, which definition wins when built-in and runtime
 * rows share a number, how revision and response codes change requests and parsing, and the host
 * statistics and virtual-clock delays each call produces. SetUp gives command 1 a default reply of
 * unit 32 and 4.5, and tests identify the device and define a runtime command as their case needs.
 * RequestsOf counts the requests the simulated device saw for one command.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class DispatcherTest : public EngineFixture {
  protected:
    void SetUp() override { device.answer(1, Concat(Bytes{32}, FloatWire(4.5f))); }

    // Appends tail to the copy of head and returns it.
    static Bytes Concat(Bytes head, const Bytes& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    }

    std::size_t RequestsOf(std::uint8_t command) const {
        std::size_t count = 0;
        for (const auto& request : device.requests) {
            count += request.first == command ? 1 : 0;
        }
        return count;
    }
};

// Until a runtime command is defined, built-in general commands such as 1 and 3 are refused
// without sending anything, while 254 already runs and stores the vendor reply.
TEST_F(DispatcherTest, BeforeAnyRuntimeCommandOnlyZeroAnd254Run) {
    Identify();
    EXPECT_EQ(engine.ExecuteCommand(0, 1), STATUS_NO_DEFINITION);
    EXPECT_EQ(engine.ExecuteCommand(0, 3), STATUS_NO_DEFINITION);
    EXPECT_TRUE(io.sent().empty());
    ASSERT_EQ(engine.SetVar("D_VENDOR_DATA", Bytes(24, 'q')), SetVarResult::Stored);
    device.answer(254, Bytes(24, 'v'));
    EXPECT_EQ(engine.ExecuteCommand(0, 254), STATUS_SUCCESS);
    EXPECT_EQ(TextVar("D_VENDOR_DATA"), std::string(24, 'v'));
}

TEST_F(DispatcherTest, VendorCommandNeedsNeitherIdentificationNorDelay) {
    // Without identification, 254 is sent to address 3 with an all-zero address field at frame
    // bytes 6..10 and the command number at byte 11.
    engine.EnsureInitialised();
    ASSERT_EQ(engine.SetVar("D_VENDOR_DATA", Bytes(24, 'q')), SetVarResult::Stored);
    engine.ExecuteCommand(3, 254);
    ASSERT_EQ(io.sent().size(), 1u);
    const Bytes& frame = io.sent()[0].bytes;
    EXPECT_EQ(Bytes(frame.begin() + 6, frame.begin() + 11), Bytes(5, 0));
    EXPECT_EQ(frame[11], 254);
    // Address 16 is refused even for 254.
    EXPECT_EQ(engine.ExecuteCommand(16, 254), STATUS_NOT_IDENTIFIED);
}

TEST_F(DispatcherTest, UnidentifiedAddressIsRefusedAtOnce) {
    DefineAnyRuntimeCommand();
    const std::uint64_t start = io.nowUs();
    EXPECT_EQ(engine.ExecuteCommand(4, 1), STATUS_NOT_IDENTIFIED);
    EXPECT_EQ(engine.ExecuteCommand(16, 1), STATUS_NOT_IDENTIFIED);
    EXPECT_EQ(engine.ExecuteCommand(-1, 1), STATUS_NOT_IDENTIFIED);
    EXPECT_TRUE(io.sent().empty());
    // Refusing addresses 4, 16 and -1 sends nothing and costs no time on the clock.
    EXPECT_EQ(io.nowUs(), start);
}

TEST_F(DispatcherTest, NameLookupIgnoresNumbers) {
    Identify();
    DefineAnyRuntimeCommand();
    // An unknown name is refused even though number 1 itself has a definition.
    EXPECT_EQ(engine.ExecuteCommand(0, 1, "NoSuchCommand"), STATUS_NO_DEFINITION);
    EXPECT_TRUE(io.sent().empty());

    const CommandItem first{"D_FIRST", VAR_UNSIGNED, 1};
    const CommandItem second{"D_SECOND", VAR_UNSIGNED, 1};
    // Two runtime definitions share number 129.
    ASSERT_TRUE(engine.DefineCommand(129, {}, std::span(&first, 1), "ReadFirst"));
    ASSERT_TRUE(engine.DefineCommand(129, {}, std::span(&second, 1), "ReadSecond"));
    device.answer(129, {0x42});
    // Called by name, the second definition parses the reply; called by number, the first one is
    // used.
    ASSERT_EQ(engine.ExecuteCommand(0, 129, "ReadSecond"), STATUS_SUCCESS);
    EXPECT_EQ(UintVar("D_SECOND"), 0x42u);
    EXPECT_TRUE(Var("D_FIRST").empty());
    ASSERT_EQ(engine.ExecuteCommand(0, 129), STATUS_SUCCESS);  // by number: the first
    EXPECT_EQ(UintVar("D_FIRST"), 0x42u);
}

TEST_F(DispatcherTest, BuiltinDefinitionComesBeforeARuntimeOneOfTheSameNumber) {
    Identify();
    const CommandItem mine{"D_MINE", VAR_UNSIGNED, 1};
    // The built-in row for 1 wins when calling by number, so D_MINE stays empty until the runtime
    // definition is called by its name.
    ASSERT_TRUE(engine.DefineCommand(1, {}, std::span(&mine, 1), "MyOne"));
    ASSERT_EQ(engine.ExecuteCommand(0, 1), STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(FloatVar("D_PV"), 4.5f);
    EXPECT_TRUE(Var("D_MINE").empty());
    device.answer(1, {0x33});
    ASSERT_EQ(engine.ExecuteCommand(0, 1, "MyOne"), STATUS_SUCCESS);
    EXPECT_EQ(UintVar("D_MINE"), 0x33u);
}

TEST_F(DispatcherTest, CommandSixSendsOneOrTwoBytesByRevision) {
    struct Case {
        std::uint8_t revision;
        Bytes request;
    };
    // Revision 5 sends one byte; revisions 6 and 7 add a second byte holding D_LOOP_CUR_MODE's
    // value 1.
    for (const Case& c : {Case{5, {0}}, Case{6, {0, 1}}, Case{7, {0, 1}}}) {
        SCOPED_TRACE(int(c.revision));
        // Each revision gets a fresh engine and identification.
        engine.ResetEngine(true);
        Identify(c.revision);
        DefineAnyRuntimeCommand();
        ASSERT_EQ(engine.SetVar("D_LOOP_CUR_MODE", Bytes{1}), SetVarResult::Stored);
        device.echo(6);
        ASSERT_EQ(engine.ExecuteCommand(0, 6), STATUS_SUCCESS);
        ASSERT_EQ(device.requests.size(), 1u);
        EXPECT_EQ(device.requests[0].second, c.request);
    }
}

TEST_F(DispatcherTest, WarningsStillUpdateCommandsOneAndTwoOnly) {
    Identify();
    DefineAnyRuntimeCommand();
    // Response code 8 is returned, yet command 1 still stores D_PV.
    device.answer(1, Concat(Bytes{32}, FloatWire(4.5f)), 8);
    EXPECT_EQ(engine.ExecuteCommand(0, 1), 8);
    EXPECT_FLOAT_EQ(FloatVar("D_PV"), 4.5f);

    Bytes data = FloatWire(12.0f);
    for (int i = 0; i < 4; ++i) {
        data.push_back(32);
        const Bytes value = FloatWire(1.0f);
        data.insert(data.end(), value.begin(), value.end());
    }
    device.answer(3, data, 8);
    EXPECT_EQ(engine.ExecuteCommand(0, 3), 8);
    // With the same code command 3 stores nothing: D_ANALOG stays empty and D_PV keeps 4.5 rather
    // than 1.0.
    EXPECT_TRUE(Var("D_ANALOG").empty());
    EXPECT_FLOAT_EQ(FloatVar("D_PV"), 4.5f);
}

TEST_F(DispatcherTest, PostCommandDelayFollowsEveryGeneralCommand) {
    Identify();
    DefineAnyRuntimeCommand();
    ASSERT_EQ(engine.ExecuteCommand(0, 1), STATUS_SUCCESS);
    // After the last read poll, one 10,000 us poll step and a 100,000 us post-command delay pass.
    EXPECT_EQ(io.nowUs(), io.readTimesUs().back() + 10'000 + 100'000);

    const CommandItem index{"INDEX_COMBINE", VAR_UNSIGNED, 1};
    ASSERT_TRUE(engine.DefineCommand(129, std::span(&index, 1), {}, "Indexed"));
    const std::uint64_t start = io.nowUs();
    EXPECT_EQ(engine.ExecuteCommand(0, 129, "Indexed"), STATUS_REQUEST_NOT_BUILT);
    // A request that cannot be built still costs the 100,000 us delay, with no I/O time.
    EXPECT_EQ(io.nowUs() - start, 100'000u);
}

TEST_F(DispatcherTest, StatisticsCountEveryCallAndOnlyCommunicationFailures) {
    Identify();
    DefineAnyRuntimeCommand();
    host.pollAddress = 0;
    struct Case {
        std::uint8_t code;  // the device's answer to command 1
        bool silent;
        CommStatus expected;
        bool error;
    };
    // Codes 16 and 119 are not counted as failures, 0x82 and a missing reply are; every call
    // counts as a command and an announcement.
    const std::vector<Case> cases = {
        {0, false, 0, false},      {16, false, 16, false},           {119, false, 119, false},
        {0x82, false, 0x82, true}, {0, true, STATUS_NO_REPLY, true},
    };
    std::uint64_t errors = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (c.silent) {
            // Removing the handler makes the device silent, giving STATUS_NO_REPLY.
            device.handlers.erase(1);
        } else {
            device.answer(1, Concat(Bytes{32}, FloatWire(1.0f)), c.code);
        }
        EXPECT_EQ(engine.ExecuteOnCurrentDevice(1), c.expected) << i;
        errors += c.error ? 1 : 0;
        EXPECT_EQ(host.commands, i + 1);
        EXPECT_EQ(host.errors, errors) << i;
        EXPECT_EQ(host.announcements, static_cast<int>(i + 1));
    }
    // An undefined command 77 also counts as a failure.
    EXPECT_EQ(engine.ExecuteOnCurrentDevice(77), STATUS_NO_DEFINITION);
    EXPECT_EQ(host.errors, errors + 1);
}

TEST_F(DispatcherTest, NoConnectedDeviceCountsAsAFailureWithoutSending) {
    // Poll address -1 means no connected device: the call is refused, counted as a command and a
    // failure, and nothing is sent.
    host.pollAddress = -1;
    EXPECT_EQ(engine.ExecuteOnCurrentDevice(1), STATUS_NOT_IDENTIFIED);
    EXPECT_EQ(host.commands, 1u);
    EXPECT_EQ(host.errors, 1u);
    EXPECT_TRUE(io.sent().empty());
}

TEST_F(DispatcherTest, FullConnectionCycleRunsOnTheVirtualClock) {
    // Identify, read a few parameters, poll: fast because every reception
    // ends with its reply.
    Identify();
    DefineAnyRuntimeCommand();
    // Command 2 replies with two floats, the second of which lands in D_PV_PERCENT.
    device.answer(2, Concat(FloatWire(12.0f), FloatWire(50.0f)));
    device.answer(12, Bytes(24, 'm'));
    // Command 1 runs twice in this sequence, so RequestsOf(1) is 2.
    for (std::int32_t command : {1, 2, 12, 1, 2}) {
        ASSERT_EQ(engine.ExecuteCommand(0, command), STATUS_SUCCESS) << command;
        // Reception ended at the first poll after the reply's last byte.
        const std::uint64_t lastPoll = io.readTimesUs().back();
        EXPECT_LT(lastPoll - io.lastArrivalUs(), 10'000u) << command;
        // Each call ends 110,000 us after its last poll.
        EXPECT_EQ(io.nowUs(), lastPoll + 10'000 + 100'000) << command;
    }
    EXPECT_FLOAT_EQ(FloatVar("D_PV_PERCENT"), 50.0f);
    EXPECT_EQ(TextVar("D_MESSAGE"), std::string(24, 'm'));
    EXPECT_EQ(RequestsOf(1), 2u);
}

}  // namespace
}  // namespace kvx::test
