// Parameter reads and writes against the simulated gateway on the virtual
// clock, with the headless main window.
#include "model/param_read_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/device_date.h"
#include "model/enum_tables.h"
#include "model/exchange.h"
#include "model/param_controls.h"
#include "model/param_storage.h"
#include "model/param_value.h"
#include "model/write_plan.h"
#include "tests/model/model_fixture.h"

namespace kvx::test {
namespace {

// Rows of ParamTable the tests use.
constexpr std::size_t kRowMessage = 1;
// A read of this row that forces a request sends command 13, whose reply also fills the tag and
// date rows; ShowDeviceDate relies on that to load a date with one request.
constexpr std::size_t kRowDescriptor = 2;
constexpr std::size_t kRowLongTag = 3;
constexpr std::size_t kRowTag = 4;
// Year, month and day are consecutive rows: the date helpers loop from kRowYear to kRowDay, and
// kRowYear + 1 stands for the month row.
constexpr std::size_t kRowYear = 5;
constexpr std::size_t kRowMonth = 6;
constexpr std::size_t kRowDay = 7;
constexpr std::size_t kRowAssembly = 8;
constexpr std::size_t kRowAlarm = 9;
constexpr std::size_t kRowManufacturer = 11;
constexpr std::size_t kRowDeviceType = 12;
// Writing this row sends command 44 and queues reads of the range rows and of the unit of the
// device variable the PV is mapped to.
constexpr std::size_t kRowPvUnit = 19;
constexpr std::size_t kRowUpper = 20;
constexpr std::size_t kRowLower = 21;
constexpr std::size_t kRowDamping = 22;
constexpr std::size_t kRowPvUnitLabel = 24;
constexpr std::size_t kRowPvCode = 26;
constexpr std::size_t kRowPv = 32;
constexpr std::size_t kRowSv = 33;
constexpr std::size_t kRowModbusAddress = 41;
constexpr std::size_t kRowBaudrate = 42;
constexpr std::size_t kRowRegisterUpper = 48;
constexpr std::size_t kRowRegisterLower = 49;
// Rows 55 to 102 hold six device variables of eight rows each, so kRowUnit0 + 8 is the unit of
// device variable 1, and row 65, eight past kRowSur0, its upper sensor limit.
constexpr std::size_t kRowUnit0 = 56;
constexpr std::size_t kRowSur0 = 57;
constexpr std::size_t kRowDefaultUnit0 = 60;
constexpr std::size_t kRowClass1 = 63;

// The command number indexed writes use under a device revision below 2; kWriteParam2 is the one
// for revision 2 or later, and IndexedWrite checks the choice for both.
constexpr std::uint8_t kWriteParam01 = 130;
constexpr std::uint8_t kWriteParam2 = 191;

// The four bytes a float travels as, most significant first: 2.5f, whose bits are 0x40200000,
// gives {0x40, 0x20, 0x00, 0x00}.
std::vector<std::uint8_t> FloatWire(float value) {
    // bit_cast keeps the IEEE 754 pattern as it is, and each cast to uint8_t keeps only the low
    // byte of the shifted value.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// The log line of a value refused before anything was sent.
std::string Refusal(std::size_t row, const std::string& typed, std::string_view reason) {
    // The exact line WriteParameter is expected to log. Tests compare whole log vectors, so this
    // must follow the code's wording character for character.
    return std::string(ParamTable[row].label) + "：输入的值“" + typed + "”" + std::string(reason) +
           "，未写入";
}

// The reasons refusals carry, as the code under test prints them; the constants' names give their
// sense.
constexpr std::string_view kOutOfRange = "超出范围";
constexpr std::string_view kNoSuchDate = "使日期不存在";
constexpr std::string_view kNotANumber = "不是数字";

// The date as command 18 carries it: day, month, year less 1900.
using WireDate = std::array<std::uint8_t, 3>;

// The text a control shows for a float, "%f" with six decimals (0.5f gives "0.500000"), for
// expectations built from values only known at run time.
std::string Formatted(float value) {
    std::array<char, 64> text{};
    // The float is widened to double as printf expects; even the largest float, 39 digits plus
    // ".000000", fits in 64 chars, and snprintf stops at the end and terminates the text in any
    // case.
    std::snprintf(text.data(), text.size(), "%f", static_cast<double>(value));
    return text.data();
}

// Adds date, write and queue helpers to ModelFixture, whose context, window, blocks, values,
// shared, link and gateway() the tests use directly.
class ParamReadWrite : public ModelFixture {
  protected:
    // Reads the PV mapping and the device variables, then fills the lists,
    // the way the worker starts.
    void ReadUnits() {
        // The PV code comes first so the mapping is known when the unit rows and the PV unit are
        // read; InitControls comes last, since it fills the unit lists from the classes these
        // reads stored.
        ASSERT_TRUE(ReadParameter(context, kRowPvCode, false, false));
        // Rows 55 to 102 inclusive: 48 rows, all six device variables.
        for (std::size_t row = 55; row <= 102; ++row) {
            ASSERT_TRUE(ReadParameter(context, row, false, false));
        }
        ASSERT_TRUE(ReadParameter(context, kRowPvUnit, false, false));
        InitControls(context);
    }

    // The gateway holds the date; the page shows it as command 13 brings it.
    void ShowDeviceDate(const WireDate& date) {
        // The simulation's date is set directly. The forced descriptor read then sends command 13,
        // and the rows from the tag to the day are served from what that reply stored, without a
        // command of their own.
        gateway().state().config.date = date;
        ASSERT_TRUE(ReadParameter(context, kRowDescriptor, true, true));
        for (std::size_t row = kRowTag; row <= kRowDay; ++row) {
            ASSERT_TRUE(ReadParameter(context, row, true, false));
        }
        // Wire and journal are cleared so that a test sees only what its own writes send and log.
        ClearWire();
        window.ClearJournal();
    }

    // Writes the date's rows in table order, as a group write does.
    void WriteDateRows(bool writeEvenIfUnchanged) {
        // Return values are not checked: the date tests judge by the wire, the device's date and
        // the log. Without force an unchanged part is skipped.
        for (std::size_t row = kRowYear; row <= kRowDay; ++row) {
            WriteParameter(context, row, writeEvenIfUnchanged, false);
        }
    }

    // Every date command 18 took to the wire exists.
    void ExpectOnlyRealDatesSent(const std::string& what) const {
        // Call only when the wire holds date writes alone: each command must carry 21 bytes or the
        // assertion fails. Bytes 18, 19 and 20 are day, month and year less 1900, so a year byte
        // of 124 reads as 2024.
        for (const SentCommand& command : Sent()) {
            ASSERT_EQ(command.data.size(), 21u);
            // Adding a uint64_t makes the year a 64-bit sum, so a byte of 255 gives 2155 without
            // narrowing.
            const DeviceDate date{command.data[18], command.data[19],
                                  command.data[20] + std::uint64_t{1900}};
            EXPECT_TRUE(DateExists(date))
                << what << ": sent " << date.year << "-" << date.month << "-" << date.day;
        }
    }

    // Maps each pending action's storage address back to its table row, so follow-ups can be
    // compared as rows in queue order.
    std::vector<std::size_t> QueuedRows() const {
        std::vector<std::size_t> rows;
        for (const PendingAction& action : shared.actionQueue) {
            rows.push_back(static_cast<std::size_t>(FindBindingByAddress(blocks, action.storage)));
        }
        return rows;
    }
};

// Each span is read row by row without force; only the first row a reply covers sends its command
// and the rest are served from that reply, so the eight rows 1 to 8 cost four commands.
TEST_F(ParamReadWrite, RowsFilledByOneReplyAreServedWithoutASecondCommand) {
    Connect();
    struct Case {
        std::size_t first;
        std::size_t last;
        std::vector<std::uint8_t> commands;
    };
    const Case cases[] = {
        {1, 8, {12, 13, 20, 16}},  // tag and date come with the descriptor's 13
        {19, 29, {1, 15, 50}},     // range and damping with 15, SV..QV codes with 50
        {30, 39, {2, 3}},          // loop current with 2, SV..QV and units with 3
        {40, 54, {190}},           // the fifteen gateway settings in one group read
        {55, 62, {9, 190}},        // class and unit with 9, the rest in one group read
    };
    // The wire is cleared per span so each span's commands are checked on their own, while the
    // stored replies carry over to later spans.
    for (const Case& c : cases) {
        ClearWire();
        for (std::size_t row = c.first; row <= c.last; ++row) {
            EXPECT_TRUE(ReadParameter(context, row, true, false)) << "row " << row;
        }
        EXPECT_EQ(SentNumbers(), c.commands) << "rows " << c.first << ".." << c.last;
    }
    // Spot checks of the values the simulated gateway starts with, on the controls and in the
    // blocks alike.
    EXPECT_EQ(TextOf(kRowLower), "0.000000");
    EXPECT_EQ(blocks.hart.readFloat(hart_offset::kPvUpper), 100.0f);
    EXPECT_EQ(TextOf(kRowRegisterUpper), "22");
    EXPECT_EQ(blocks.gateway.readUnsigned(gateway_offset::kPvRegisterUpper, 2), 22u);
    EXPECT_EQ(TextOf(kRowSur0), "100.000000");
    EXPECT_EQ(TextOf(kRowTag), "KVX2208");
    EXPECT_EQ(TextOf(kRowYear), "2024");
    EXPECT_EQ(TextOf(kRowAssembly), "220801");
    EXPECT_EQ(TextOf(kRowLongTag), "KVX-2208 simulated gateway");
    EXPECT_EQ(blocks.hart.readText(hart_offset::kMessage, 33), "KVX-2208 HART TO MODBUS GATEWAY");
}

// Command 3 answers the PV row and brings SV too; its stored reply counts as current for 500 ms of
// the virtual clock.
TEST_F(ParamReadWrite, ProcessValuesCountAsCurrentFor500Ms) {
    Connect();
    ASSERT_TRUE(ReadParameter(context, kRowPv, true, false));
    ASSERT_EQ(SentNumbers(), std::vector<std::uint8_t>{3});
    // StoredNumber gives the raw bits of the stored variable; reinterpreted as a float they are
    // the SV that reply brought.
    const float storedSv = std::bit_cast<float>(static_cast<std::uint32_t>(StoredNumber("D_SV")));

    ClearWire();
    // At 400 ms the reply is still current: the 42 set in the binding loses, the SV read takes the
    // stored SV, and nothing is sent.
    link.delayMs(400);
    values[kRowSv].current.setFloat(42.0f);
    EXPECT_TRUE(ReadParameter(context, kRowPv, true, false));
    EXPECT_TRUE(ReadParameter(context, kRowSv, true, false));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(TextOf(kRowSv), Formatted(storedSv));

    // Now 600 ms after the reply the stored copy is stale, so the SV row, which has no command,
    // keeps and shows the binding's 42, while the PV row sends command 3 again.
    link.delayMs(200);
    values[kRowSv].current.setFloat(42.0f);
    EXPECT_TRUE(ReadParameter(context, kRowSv, true, false));
    EXPECT_TRUE(Sent().empty()) << "a row without a command of its own sends nothing";
    EXPECT_EQ(TextOf(kRowSv), "42.000000") << "the stale copy is not taken";
    EXPECT_TRUE(ReadParameter(context, kRowPv, true, false));
    EXPECT_EQ(SentNumbers(), std::vector<std::uint8_t>{3});
}

TEST_F(ParamReadWrite, RowWithoutCommandKeepsStoresAndShowsItsPreviousValue) {
    Connect();
    // The bindings are set directly; neither read sends anything, each control shows its binding's
    // value, and the block takes the lower range value as well.
    values[kRowSv].current.setFloat(7.5f);
    values[kRowLower].current.setFloat(3.25f);
    EXPECT_TRUE(ReadParameter(context, kRowSv, true, false));
    EXPECT_TRUE(ReadParameter(context, kRowLower, true, false));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(TextOf(kRowSv), "7.500000");
    EXPECT_EQ(TextOf(kRowLower), "3.250000");
    EXPECT_EQ(blocks.hart.readFloat(hart_offset::kPvLower), 3.25f);
}

TEST_F(ParamReadWrite, ReadWithoutShowLeavesTheControlAlone) {
    Connect();
    // With show false the read still takes the device's 0.5 into the binding but leaves the typed
    // text on the control.
    Type(kRowDamping, "typed");
    EXPECT_TRUE(ReadParameter(context, kRowDamping, false, false));
    EXPECT_EQ(TextOf(kRowDamping), "typed");
    EXPECT_EQ(values[kRowDamping].current.asFloat(), 0.5f);
}

TEST_F(ParamReadWrite, ForcedReadSendsAgainAndNoDeviceReadsNothing) {
    Connect();
    // ReadParameter takes show, then force. Without force, a read inside the reply's lifetime
    // sends nothing although the device now holds 4.0; only the forced read fetches it with
    // command 15.
    ASSERT_TRUE(ReadParameter(context, kRowDamping, true, false));
    gateway().state().config.damping = 4.0f;
    ClearWire();
    EXPECT_TRUE(ReadParameter(context, kRowDamping, true, false));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(ReadParameter(context, kRowDamping, true, true));
    EXPECT_EQ(SentNumbers(), std::vector<std::uint8_t>{15});
    EXPECT_EQ(TextOf(kRowDamping), "4.000000");

    // A poll address of -1 means no device: read and write both fail at once and nothing reaches
    // the wire.
    shared.SetCurrentPollAddress(-1);
    ClearWire();
    EXPECT_FALSE(ReadParameter(context, kRowDamping, true, true));
    EXPECT_FALSE(WriteParameter(context, kRowDamping, true, false));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ParamReadWrite, FourFailedReadsLeaveBindingBlockAndControlUnchanged) {
    Connect();
    ASSERT_TRUE(ReadParameter(context, kRowDamping, true, false));
    // Four silences use up every attempt: command 15 goes out four times, and the failed read
    // leaves control, binding and block at 0.5.
    gateway().faults().inject(sim::Fault::Silence, 4);
    ClearWire();
    EXPECT_FALSE(ReadParameter(context, kRowDamping, true, true));
    EXPECT_EQ(SentNumbers(), (std::vector<std::uint8_t>{15, 15, 15, 15}));
    EXPECT_EQ(TextOf(kRowDamping), "0.500000");
    EXPECT_EQ(blocks.hart.readFloat(hart_offset::kPvDamping), 0.5f);
}

// A read that got no answer in time gives up; its last reply, late, arrives
// while the next read of the same command waits. It echoes the other device
// variable's indexes and is no answer to this read, which asks again and
// takes the device's own values.
TEST_F(ParamReadWrite, ALateReplyToAnotherIndexIsNotTakenForThisOne) {
    // The upper sensor limits of device variables 0 and 1, eight rows apart; 20 and 65535 are far
    // apart so a reply taken for the wrong index shows at once.
    constexpr std::size_t kRowUpperLimit0 = 57;
    constexpr std::size_t kRowUpperLimit1 = 65;
    Connect();
    gateway().state().config.settings.setReal(sim::param::upperLimitOf(0), 20.0f);
    gateway().state().config.settings.setReal(sim::param::upperLimitOf(1), 65535.0f);
    // Lateness in milliseconds of the first read's last reply, from replies that still come in
    // time to ones that come after the read gave up.
    for (const std::uint32_t lateness : {400u, 600u, 900u, 1200u}) {
        SCOPED_TRACE(lateness);
        int requests = 0;
        // The hook counts requests only: every attempt of the first read but the last goes
        // unanswered and the last is answered late; requests after that, the second read's, are
        // answered normally.
        link.setFrameHook([&](const WireFrame& frame) {
            if (!frame.fromMaster) {
                return;
            }
            ++requests;
            if (requests < kExchangeAttempts) {
                gateway().faults().inject(sim::Fault::Silence);
            } else if (requests == kExchangeAttempts) {
                gateway().faults().inject(sim::Fault::LateReply, 1, lateness);
            }
        });
        // Where the last reply is late enough, the first read fails.
        ReadParameter(context, kRowUpperLimit0, false, true);
        // The second read must succeed and hold variable 1's 65535, not the 20 of the late reply
        // to variable 0.
        EXPECT_TRUE(ReadParameter(context, kRowUpperLimit1, false, true));
        link.setFrameHook(nullptr);
        EXPECT_EQ(values[kRowUpperLimit1].current.asFloat(), 65535.0f);
        // The line falls quiet before the next round.
        link.delayMs(3000);
    }
}

// Every answer to a write was lost, and the device carried it out; the
// read-back got no answer either. The tool no longer holds the old value as
// the device's: the row counts as not read, the blocks as incomplete.
TEST_F(ParamReadWrite, AWriteLeftUnansweredAndUnreadLeavesTheValueUnknown) {
    Connect();
    // A forced read, a fresh read tick and complete blocks set up the state the unanswered write
    // must undo.
    ASSERT_TRUE(ReadParameter(context, kRowRegisterLower, false, true));
    values[kRowRegisterLower].lastReadTick = link.tickMs();
    blocks.markComplete(true);
    // Silence after every request but the identification's (command 0).
    link.setFrameHook([&](const WireFrame& frame) {
        // The command byte follows the delimiter and its address: past the 0xFF preamble, one
        // address byte for a short frame or five when the delimiter's top bit marks a long one,
        // hence an offset of 2 or 6.
        const auto delimiter = std::find_if(frame.bytes.begin(), frame.bytes.end(),
                                            [](std::uint8_t byte) { return byte != 0xFF; });
        const auto at = static_cast<std::size_t>(delimiter - frame.bytes.begin()) +
                        ((*delimiter & 0x80) != 0 ? 6 : 2);
        // Only requests are silenced, and only those whose command is not 0, so the identification
        // still gets through.
        if (frame.fromMaster && at < frame.bytes.size() && frame.bytes[at] != 0) {
            gateway().faults().inject(sim::Fault::Silence);
        }
    });
    // A plan of one parameter, executed without showing anything on the controls.
    WritePlan plan(context);
    plan.Add(kRowRegisterLower, "65535");
    WritePlanOptions options;
    options.showOnControls = false;
    const WritePlanResult result = plan.Execute(options);
    link.setFrameHook(nullptr);

    ASSERT_EQ(result.parameters.size(), 1u);
    // The device carried the write out, yet no answer came; the read tick drops to 0 and the
    // blocks count as incomplete, so nothing takes the old value as current.
    EXPECT_EQ(result.parameters[0].verdict, WriteVerdict::NotAnswered);
    EXPECT_EQ(gateway().state().config.settings.raw(sim::param::kPvRangeRegisterLower), 65535u);
    EXPECT_EQ(values[kRowRegisterLower].lastReadTick, 0u);
    EXPECT_FALSE(blocks.complete());
}

TEST_F(ParamReadWrite, UnchangedValueIsSentOnlyWhenForced) {
    Connect();
    ASSERT_TRUE(ReadParameter(context, kRowDamping, true, false));
    ASSERT_EQ(TextOf(kRowDamping), "0.500000");
    ClearWire();

    // After the read the control's text matches the binding, so an unforced write sends nothing;
    // forced, it sends command 34 with the unchanged 0.5.
    EXPECT_TRUE(WriteParameter(context, kRowDamping, false, false));
    EXPECT_TRUE(Sent().empty());

    EXPECT_TRUE(WriteParameter(context, kRowDamping, true, false));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].number, 34);
    EXPECT_EQ(Sent()[0].data, FloatWire(0.5f));
}

// A changed value goes out as command 34 and, once accepted, lands in the simulation, the binding
// and the block alike.
TEST_F(ParamReadWrite, ChangedValueReachesDeviceBindingAndBlock) {
    Connect();
    ASSERT_TRUE(ReadParameter(context, kRowDamping, true, false));
    ClearWire();
    Type(kRowDamping, "2.5");
    EXPECT_TRUE(WriteParameter(context, kRowDamping, false, false));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].data, FloatWire(2.5f));
    EXPECT_EQ(gateway().state().config.damping, 2.5f);
    EXPECT_EQ(values[kRowDamping].current.asFloat(), 2.5f);
    EXPECT_EQ(blocks.hart.readFloat(hart_offset::kPvDamping), 2.5f);
}

TEST_F(ParamReadWrite, StageOnlyPutsTheValueIntoTheStoreAndSendsNothing) {
    Connect();
    ASSERT_TRUE(ReadParameter(context, kRowDamping, true, false));
    ClearWire();
    Type(kRowDamping, "3.5");
    // WriteParameter's last argument stages only: the store variable gets 3.5 while the binding
    // stays at 0.5 and nothing goes to the device.
    EXPECT_TRUE(WriteParameter(context, kRowDamping, true, true));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(StoredNumber("D_PV_DAMPING"), FloatBits(3.5f));
    EXPECT_EQ(values[kRowDamping].current.asFloat(), 0.5f);
}

// Indexed rows travel through "INDEX_COMBINE" and the scratch variable of
// their type, with the command number of the device revision.
class IndexedWrite : public ModelFixture, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(IndexedWrite, GoesThroughIndexAndScratchVariable) {
    const std::uint8_t revision = GetParam();
    // Connect's second argument is the device revision under test, which picks the indexed write's
    // command number.
    Connect(7, revision);
    struct Case {
        std::size_t row;
        std::string typed;
        std::string_view scratch;
        std::uint8_t index;
        std::vector<std::uint8_t> wireValue;
        std::uint64_t stored;
    };
    // Each value travels after the row's index byte in its field's width: one byte for the list
    // and the one-byte integer, two bytes high first for 300 (0x01, 0x2C), four for the float.
    const Case cases[] = {
        {kRowBaudrate, EnumToText(5, ENUM_BAUDRATE), "D_ENUM_TMP", 0, {5}, 5},
        {kRowModbusAddress, "17", "D_INT1_TMP", 80, {17}, 17},
        {kRowRegisterUpper, "300", "D_INT2_TMP", 41, {0x01, 0x2C}, 300},
        {kRowSur0, "150.5", "D_FLOAT_TMP", 100, FloatWire(150.5f), FloatBits(150.5f)},
    };
    for (const Case& c : cases) {
        ClearWire();
        Type(c.row, c.typed);
        EXPECT_TRUE(WriteParameter(context, c.row, false, false)) << c.typed;
        std::vector<std::uint8_t> data{c.index};
        data.insert(data.end(), c.wireValue.begin(), c.wireValue.end());
        ASSERT_EQ(Sent().size(), 1u) << c.typed;
        EXPECT_EQ(Sent()[0].number, revision >= 2 ? kWriteParam2 : kWriteParam01);
        EXPECT_EQ(Sent()[0].data, data);
        // After the write INDEX_COMBINE holds the index, and the scratch variable, the row's own
        // variable, the simulation's setting at that index and the block all hold the same value.
        EXPECT_EQ(StoredNumber("INDEX_COMBINE"), c.index);
        EXPECT_EQ(StoredNumber(c.scratch), c.stored);
        EXPECT_EQ(StoredNumber(ParamTable[c.row].varName), c.stored) << "the row's own variable";
        EXPECT_EQ(gateway().state().config.settings.raw(c.index), c.stored);
        EXPECT_EQ(blocks.readUnsigned(ParamTable[c.row].storage), c.stored);
    }
}

// Device revisions 1 and 2, one on each side of the command switch.
INSTANTIATE_TEST_SUITE_P(BothNumberings, IndexedWrite, ::testing::Values(1, 2));

TEST_F(ParamReadWrite, PackedTagIsSentInCapitalsPaddedWithSpaces) {
    Connect();
    ASSERT_TRUE(ReadParameter(context, kRowTag, true, false));
    ClearWire();
    // Lower case typed goes out in capitals, padded with spaces to eight characters and packed six
    // bits each into six bytes, the first six of command 18's data.
    Type(kRowTag, "abc");
    EXPECT_TRUE(WriteParameter(context, kRowTag, false, false));
    ASSERT_EQ(SentNumbers(), std::vector<std::uint8_t>{18});
    const std::vector<std::uint8_t> data = Sent()[0].data;
    const std::vector<std::uint8_t> tag(data.begin(), data.begin() + 6);
    EXPECT_EQ(tag, Packed("ABC     ", 6));
    const std::vector<std::uint8_t> stored(gateway().state().config.tag.begin(),
                                           gateway().state().config.tag.end());
    EXPECT_EQ(stored, Packed("ABC", 6));
    // The binding, the field (and so a saved file) and the control hold what
    // the device holds.
    EXPECT_EQ(values[kRowTag].current.text, "ABC");
    EXPECT_EQ(blocks.hart.readText(hart_offset::kTag, 9), "ABC");
    EXPECT_EQ(TextOf(kRowTag), "ABC");
}

// The 32-character message packs into 24 bytes and goes out as command 17; clearing the binding
// before the forced read shows that the text comes back from the device.
TEST_F(ParamReadWrite, PackedMessageRoundTrips) {
    Connect();
    ASSERT_TRUE(ReadParameter(context, kRowMessage, true, false));
    ClearWire();
    Type(kRowMessage, "PUMP 7 OUTLET");
    EXPECT_TRUE(WriteParameter(context, kRowMessage, false, false));
    ASSERT_EQ(SentNumbers(), std::vector<std::uint8_t>{17});
    EXPECT_EQ(Sent()[0].data, Packed("PUMP 7 OUTLET", 24));
    values[kRowMessage].current.text.clear();
    EXPECT_TRUE(ReadParameter(context, kRowMessage, true, true));
    EXPECT_EQ(TextOf(kRowMessage), "PUMP 7 OUTLET");
}

TEST_F(ParamReadWrite, DateWrittenBeforeAnyReadCreatesItsParts) {
    Connect();
    // kRowTag - 2 is the descriptor row and kRowYear + 1 the month. Nothing has been read, so the
    // other fields command 18 carries come from what is staged here.
    Type(kRowTag - 2, "SPARE");
    Type(kRowTag, "T1");
    Type(kRowYear, "2025");
    Type(kRowYear + 1, "3");
    Type(kRowDay, "9");
    // Staging, as the batch download does, fills what command 18 carries.
    EXPECT_TRUE(WriteParameter(context, kRowTag - 2, true, true));
    EXPECT_TRUE(WriteParameter(context, kRowTag, true, true));
    EXPECT_TRUE(WriteParameter(context, kRowYear, true, true));
    EXPECT_TRUE(WriteParameter(context, kRowYear + 1, true, true));
    // Only the day is sent, and its single command 18 carries the staged tag and date.
    EXPECT_TRUE(WriteParameter(context, kRowDay, true, false));
    ASSERT_EQ(SentNumbers(), std::vector<std::uint8_t>{18});
    const std::vector<std::uint8_t> data = Sent()[0].data;
    ASSERT_EQ(data.size(), 21u);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 6), Packed("T1", 6));
    // Day 9, month 3, and 2025 less 1900, 125.
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 18, data.end()),
              (std::vector<std::uint8_t>{9, 3, 125}));
}

TEST_F(ParamReadWrite, ARefusalRestoresControlBlockAndStoreAndSaysWhy) {
    Connect();
    ASSERT_TRUE(ReadParameter(context, kRowDamping, true, false));
    // With write protection the device answers code 7, which another attempt could not change, so
    // only one request goes out.
    gateway().state().writeProtect = true;
    ClearWire();
    window.ClearJournal();
    Type(kRowDamping, "9.5");
    EXPECT_FALSE(WriteParameter(context, kRowDamping, false, false));
    // Asking again cannot change the device's answer.
    EXPECT_EQ(SentNumbers(), (std::vector<std::uint8_t>{34}));
    EXPECT_EQ(window.LogLines(),
              (std::vector<std::string>{"阻尼：设备拒绝（响应码 7：设备处于写保护状态）"}));
    // The refusal puts 0.5 back on the control, and the binding and block keep it.
    EXPECT_EQ(TextOf(kRowDamping), "0.500000");
    EXPECT_EQ(values[kRowDamping].current.asFloat(), 0.5f);
    EXPECT_EQ(blocks.hart.readFloat(hart_offset::kPvDamping), 0.5f);
    // A later read from the store does not bring back the refused value.
    ClearWire();
    EXPECT_TRUE(ReadParameter(context, kRowDamping, true, false));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(TextOf(kRowDamping), "0.500000");
}

// How the answers to a write end its attempts: the device's considered
// answers at once (whatever their number), busy, delayed responses and failed exchanges after four;
// a warning means the device carried the write out.
TEST_F(ParamReadWrite, TheAnswerDecidesWhetherAnotherAttemptIsMade) {
    // Per case: the fault injected, the response code where one is injected, the requests
    // expected, the write's result, and the log after repeated lines are merged.
    struct Case {
        const char* name;
        sim::Fault fault;
        std::uint32_t code;
        std::size_t attempts;
        bool written;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"too small",
         sim::Fault::ResponseCode,
         4,
         1,
         false,
         {"阻尼：设备拒绝（响应码 4：阻尼值过小）"}},
        {"not implemented",
         sim::Fault::ResponseCode,
         64,
         1,
         false,
         {"阻尼：设备拒绝（响应码 64：从机不支持该命令！）"}},
        // The device's codes that share a number with the engine's own
        // (request not built, no reply) are still the device's answer.
        {"device code 123",
         sim::Fault::ResponseCode,
         123,
         1,
         false,
         {"阻尼：设备拒绝（响应码 123）"}},
        {"device code 125",
         sim::Fault::ResponseCode,
         125,
         1,
         false,
         {"阻尼：设备拒绝（响应码 125）"}},
        {"busy", sim::Fault::Busy, 0, 4, false, {}},
        {"delayed response", sim::Fault::ResponseCode, 34, 4, false, {}},
        {"no reply", sim::Fault::Silence, 0, 4, false, {}},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A forced read before each case brings the device's 0.5 back into the binding and onto
        // the control.
        ASSERT_TRUE(ReadParameter(context, kRowDamping, true, true));
        gateway().faults().clear();
        // Injected four times, the fault meets every attempt, so a retried case fails four times
        // in a row.
        gateway().faults().inject(c.fault, 4, c.code);
        ClearWire();
        window.ClearJournal();
        Type(kRowDamping, "9.5");
        EXPECT_EQ(WriteParameter(context, kRowDamping, false, false), c.written);
        EXPECT_EQ(SentNumbers(), std::vector<std::uint8_t>(c.attempts, 34));
        std::vector<std::string> log = window.LogLines();
        // unique merges only consecutive equal lines, so a line logged once per attempt counts
        // once.
        log.erase(std::unique(log.begin(), log.end()), log.end());
        EXPECT_EQ(log, c.log);
        // Whatever the outcome, the control shows the device's 0.5 again.
        EXPECT_EQ(TextOf(kRowDamping), "0.500000");
        gateway().faults().clear();
    }
}

TEST_F(ParamReadWrite, StopRequestEndsTheAttemptsWithoutTouchingTheBinding) {
    Connect();
    ASSERT_TRUE(ReadParameter(context, kRowDamping, true, false));
    gateway().faults().inject(sim::Fault::Silence, 8);
    // The hook asks for a stop at the first request: the write ends after that one request,
    // reports true, and the binding keeps 0.5.
    link.setFrameHook([this](const WireFrame& frame) {
        if (frame.fromMaster) {
            shared.stopRequested = 1;
        }
    });
    ClearWire();
    Type(kRowDamping, "9.5");
    EXPECT_TRUE(WriteParameter(context, kRowDamping, false, false));
    EXPECT_EQ(SentNumbers(), std::vector<std::uint8_t>{34});
    EXPECT_EQ(values[kRowDamping].current.asFloat(), 0.5f);

    shared.stopRequested = 0;
    ClearWire();
    // The stop is cleared but the hook still set, so this read's request asks for it again: one
    // command 15 goes out and the binding is left as it was.
    EXPECT_TRUE(ReadParameter(context, kRowDamping, true, true));
    EXPECT_EQ(SentNumbers(), std::vector<std::uint8_t>{15});
    EXPECT_EQ(values[kRowDamping].current.asFloat(), 0.5f);

    // A stop already requested sends nothing at all.
    ClearWire();
    // The stop is still set from the previous read, so this read sends nothing and still reports
    // true.
    EXPECT_TRUE(ReadParameter(context, kRowDamping, true, true));
    EXPECT_TRUE(Sent().empty());
    link.setFrameHook(nullptr);
}

TEST_F(ParamReadWrite, StopRightAfterASuccessfulReadLeavesTheBinding) {
    Connect();
    values[kRowDamping].current.setFloat(1.0f);
    // The stop is asked for as the reply frame passes; the read reports success, yet the binding
    // keeps 1.0 instead of the device's value.
    link.setFrameHook([this](const WireFrame& frame) {
        if (!frame.fromMaster) {
            shared.stopRequested = 1;
        }
    });
    EXPECT_TRUE(ReadParameter(context, kRowDamping, true, true));
    EXPECT_EQ(SentNumbers(), std::vector<std::uint8_t>{15});
    EXPECT_EQ(values[kRowDamping].current.asFloat(), 1.0f);
    link.setFrameHook(nullptr);
}

TEST_F(ParamReadWrite, PvUnitWriteQueuesRangeAndMappedUnitReads) {
    Connect();
    // In the simulation the PV is mapped to device variable 0, so the PV unit's write follows up
    // with the range rows and that variable's unit.
    ReadUnits();
    // A follow-up queued by another write of the same plan is kept: one
    // plan may change the PV mapping and the unit together.
    shared.actionQueue.push_back({StorageAddress(blocks, ParamTable[kRowDamping].storage), 0, 0});
    ClearWire();
    Type(kRowPvUnit, EnumToText(7, ENUM_UNIT));  // bar, the PV being a pressure
    EXPECT_TRUE(WriteParameter(context, kRowPvUnit, false, false));
    EXPECT_EQ(SentNumbers(), std::vector<std::uint8_t>{44});
    EXPECT_EQ(QueuedRows(),
              (std::vector<std::size_t>{kRowDamping, kRowUpper, kRowLower, kRowUnit0}));
    ASSERT_EQ(shared.actionQueue.size(), 4u);
    // The range rows are read again and shown; the mapped unit's read carries
    // kRefreshUnitListsCode, so the unit lists are filled again after it.
    EXPECT_EQ(shared.actionQueue[1].mode, PendingAction::kShowOnControl);
    EXPECT_EQ(shared.actionQueue[2].mode, PendingAction::kShowOnControl);
    EXPECT_EQ(shared.actionQueue[3].mode, EV_FOLLOW_UP_READ);
    EXPECT_EQ(shared.actionQueue[3].code, kRefreshUnitListsCode);

    // The same write again queues nothing twice.
    EXPECT_TRUE(WriteParameter(context, kRowPvUnit, true, false));
    EXPECT_EQ(shared.actionQueue.size(), 4u);
}

TEST_F(ParamReadWrite, MappedUnitWriteQueuesRangeAndPvUnitReads) {
    Connect();
    ReadUnits();
    ClearWire();
    Type(kRowUnit0, EnumToText(7, ENUM_UNIT));
    // Device variable 0's unit goes out as command 53 with the variable and the unit code, {0, 7},
    // and, that variable being the PV's, queues the range rows and the PV unit.
    EXPECT_TRUE(WriteParameter(context, kRowUnit0, false, false));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].number, 53);
    EXPECT_EQ(Sent()[0].data, (std::vector<std::uint8_t>{0, 7}));
    EXPECT_EQ(QueuedRows(), (std::vector<std::size_t>{kRowUpper, kRowLower, kRowPvUnit}));

    // The unit of a device variable not mapped to PV queues nothing.
    shared.actionQueue.clear();
    // kRowUnit0 + 8 is device variable 1's unit, a variable the PV is not mapped to.
    Type(kRowUnit0 + 8, EnumToText(33, ENUM_UNIT));
    EXPECT_TRUE(WriteParameter(context, kRowUnit0 + 8, false, false));
    EXPECT_TRUE(shared.actionQueue.empty());
}

TEST_F(ParamReadWrite, InitControlsFiltersUnitListsByStoredClass) {
    // No Connect: InitControls works from the blocks alone. The PV unit follows the class of the
    // variable the PV code names, here variable 2, current, which leaves only "mA".
    blocks.gateway.writeUnsigned(gateway_offset::Class(0), 1, 65);  // pressure
    blocks.gateway.writeUnsigned(gateway_offset::Class(1), 1, 64);  // temperature
    blocks.hart.writeUnsigned(hart_offset::kPvCode, 1, 2);          // PV is device variable 2
    blocks.gateway.writeUnsigned(gateway_offset::Class(2), 1, 84);  // current
    InitControls(context);

    // A list's items as a control holds them.
    const auto items = [](std::int32_t table, std::int32_t unitClass = kNoUnitClass) {
        // A table's texts as a control holds them; kNoUnitClass asks for the table unfiltered.
        const std::span<const std::string_view> texts = EnumTextList(table, unitClass);
        return std::vector<std::string>(texts.begin(), texts.end());
    };
    EXPECT_EQ(ControlOf(kRowUnit0).items, items(ENUM_UNIT, 65));
    EXPECT_EQ(ControlOf(kRowDefaultUnit0).items, items(ENUM_UNIT, 65));
    EXPECT_EQ(ControlOf(kRowPvUnit).items, std::vector<std::string>{"mA"});
    // Lists that are not units are filled unfiltered.
    EXPECT_EQ(ControlOf(kRowClass1).items, items(ENUM_DV_CLASS));
    EXPECT_EQ(ControlOf(kRowBaudrate).items, items(ENUM_BAUDRATE));
    EXPECT_EQ(ControlOf(kRowAlarm).items, items(ENUM_ALARM_SEL));
    EXPECT_TRUE(ControlOf(kRowPvUnitLabel).items.empty()) << "labels get no items";

    // A PV mapped past the six device variables leaves its list unfiltered.
    blocks.hart.writeUnsigned(hart_offset::kPvCode, 1, 250);
    InitControls(context);
    EXPECT_EQ(ControlOf(kRowPvUnit).items.size(), 169u);
}

TEST_F(ParamReadWrite, InitControlsNeverFillsTheListsAgainForGroups11To15) {
    blocks.gateway.writeUnsigned(gateway_offset::Class(0), 1, 84);
    blocks.gateway.writeUnsigned(gateway_offset::Class(5), 1, 64);
    InitControls(context);
    // Groups 10 to 15 share control 1041; group 15 would leave the temperature units.
    EXPECT_EQ(ControlOf(kRowUnit0).items, std::vector<std::string>{"mA"});
}

TEST_F(ParamReadWrite, ShowGroupFromBlocksShowsStoredValuesWithoutTheDevice) {
    // Values go straight into the blocks, with no device connected, and must reach the controls
    // through ShowGroupFromBlocks alone.
    blocks.hart.writeText(hart_offset::kMessage, 32, "STORED MESSAGE");
    blocks.hart.writeText(hart_offset::kTag, 8, "TANK 4");
    blocks.hart.writeUnsigned(hart_offset::kYear, 2, 2023);
    blocks.hart.writeUnsigned(hart_offset::kDay, 1, 28);
    // Three bytes, 0xABCDEF, which the page shows in decimal as 11259375.
    blocks.hart.writeUnsigned(hart_offset::kAssemblyNumber, 3, 0xABCDEF);
    // Code 1 selects the list's item 1 and shows its text.
    blocks.hart.writeUnsigned(hart_offset::kPvAlarmSelect, 1, 1);
    blocks.hart.writeFloat(hart_offset::kPvUpper, 250.0f);
    InitControls(context);

    EXPECT_TRUE(ShowGroupFromBlocks(context, kGroupDeviceInfo));
    EXPECT_TRUE(ShowGroupFromBlocks(context, kGroupPvConfig));
    // Nothing was sent: every shown value came from the blocks.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(TextOf(kRowMessage), "STORED MESSAGE");
    EXPECT_EQ(values[kRowTag].current.text, "TANK 4");
    EXPECT_EQ(TextOf(kRowYear), "2023");
    EXPECT_EQ(TextOf(kRowDay), "28");
    EXPECT_EQ(TextOf(kRowAssembly), "11259375");
    EXPECT_EQ(ControlOf(kRowAlarm).selected, 1);
    EXPECT_EQ(ControlOf(kRowAlarm).text, EnumToText(1, ENUM_ALARM_SEL));
    EXPECT_EQ(TextOf(kRowUpper), "250.000000");
}

// Typed values that do not fit their field are neither cut nor sent.
TEST_F(ParamReadWrite, ValueThatDoesNotFitItsFieldFailsLikeARefusal) {
    Connect();
    InitControls(context);
    // Reading first gives each row under test a shown value, the one a refusal must put back.
    for (std::size_t row : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4},
                            std::size_t{5}, std::size_t{6}, std::size_t{7}, std::size_t{8},
                            std::size_t{9}, std::size_t{20}, std::size_t{22}}) {
        ASSERT_TRUE(ReadParameter(context, row, true, false));
    }
    // Rows 40 to 54, the fifteen gateway settings.
    for (std::size_t row = 40; row <= 54; ++row) {
        ASSERT_TRUE(ReadParameter(context, row, true, false));
    }
    struct Case {
        std::size_t row;
        std::string typed;
        std::string_view reason;
    };
    // 70000 and 16777216 (2^24) exceed a two- and a three-byte field; "  7 days" and "" are no
    // number; 1e39 lies beyond float; the tag takes eight characters and the long tag 32, and
    // packed ASCII has no Chinese and no "~".
    const Case cases[] = {
        {kRowDay, "300", "超出范围"},
        {kRowDay, "-1", "超出范围"},
        {kRowRegisterLower, "70000", "超出范围"},
        {kRowAssembly, "16777216", "超出范围"},
        {kRowYear, "99999999999999999999999", "超出范围"},
        {kRowDamping, "abc", "不是数字"},
        {kRowDay, "  7 days", "不是数字"},
        {kRowDamping, "", "不是数字"},
        {kRowDamping, "1e39", "超出范围"},
        {kRowUpper, "nan", "不是数字"},
        {kRowBaudrate, "12345", "不在列表中"},
        {kRowTag, "TAG_1234X", "太长"},
        {kRowTag, "温度", "含有不能写入的字符"},
        {kRowTag, "a~b", "含有不能写入的字符"},
        {kRowLongTag, std::string(33, 'L'), "太长"},
        {kRowLongTag, "Ω😀", "含有不能写入的字符"},
    };
    for (const Case& c : cases) {
        // The text shown before the write, which the refusal must restore.
        const std::string shown = TextOf(c.row);
        window.ClearJournal();
        ClearWire();
        Type(c.row, c.typed);
        EXPECT_FALSE(WriteParameter(context, c.row, false, false)) << c.typed;
        EXPECT_TRUE(Sent().empty()) << c.typed;
        EXPECT_EQ(TextOf(c.row), shown) << c.typed;
        const std::vector<std::string> lines = window.LogLines();
        ASSERT_EQ(lines.size(), 1u) << c.typed;
        // One line, in the format Refusal builds.
        EXPECT_EQ(lines[0], std::string(ParamTable[c.row].label) + "：输入的值“" + c.typed + "”" +
                                std::string(c.reason) + "，未写入");
    }
}

TEST_F(ParamReadWrite, ValuesAtTheEdgeOfTheirFieldAreSent) {
    // Each value sits at its field's limit and must go out as one command with no log line.
    Connect();
    // Day 15, July, 2024 as the wire holds them.
    gateway().state().config.date = {15, 7, 124};  // July: the 31st exists
    for (std::size_t row = 1; row <= 8; ++row) {
        ASSERT_TRUE(ReadParameter(context, row, true, false));
    }
    ASSERT_TRUE(ReadParameter(context, 40, true, false));
    ASSERT_TRUE(ReadParameter(context, kRowRegisterLower, true, false));
    struct Case {
        std::size_t row;
        std::string typed;
        std::uint8_t command;
    };
    // 16777215 is 0xFFFFFF, the largest three-byte number, and 65535 the largest two-byte one;
    // "TAG-1234" fills all eight tag characters.
    const Case cases[] = {
        {kRowDay, "31", 18},
        {kRowAssembly, "16777215", 19},
        {kRowRegisterLower, "65535", kWriteParam2},
        {kRowTag, "TAG-1234", 18},
        {kRowLongTag, std::string(32, 'L'), 22},
        {kRowDay, "  7 ", 18},  // blanks around the number
    };
    for (const Case& c : cases) {
        ClearWire();
        window.ClearJournal();
        Type(c.row, c.typed);
        EXPECT_TRUE(WriteParameter(context, c.row, false, false)) << c.typed;
        EXPECT_EQ(SentNumbers(), std::vector<std::uint8_t>{c.command}) << c.typed;
        EXPECT_TRUE(window.LogLines().empty()) << c.typed;
    }
    // The assembly number holds the three-byte maximum, and the day the last value written, 7.
    EXPECT_EQ(gateway().state().config.finalAssembly, 0xFFFFFFu);
    EXPECT_EQ(gateway().state().config.date[0], 7);
}

TEST_F(ParamReadWrite, DownloadTakesValuesFromTheBlockAndAlwaysSends) {
    Connect();
    blocks.hart.writeFloat(hart_offset::kPvDamping, 1.25f);
    values[kRowDamping].current.setFloat(1.25f);
    // In download mode the value comes from the block, not the page, and is sent though the
    // binding already holds it.
    shared.downloadMode = 1;
    Type(kRowDamping, "7");  // the page is not consulted
    EXPECT_TRUE(WriteParameter(context, kRowDamping, false, false));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].data, FloatWire(1.25f));

    // A packed text from a file that packed ASCII cannot carry is refused.
    ClearWire();
    blocks.hart.writeText(hart_offset::kTag, 8, "\xCE\xC2");  // GBK for 温
    // writeEvenIfUnchanged is set, so the refusal comes from the text, and the line shows it
    // decoded.
    EXPECT_FALSE(WriteParameter(context, kRowTag, true, false));
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(window.LogLines().size(), 1u);
    EXPECT_EQ(window.LogLines()[0], "位号：输入的值“温”含有不能写入的字符，未写入");
}

// A part of the date whose write would send a date that cannot exist is
// refused before anything is sent, whichever part it is, with a line naming
// it; the field shows what the device holds again.
TEST_F(ParamReadWrite, DatePartIsSentOnlyWhenItMakesARealDate) {
    Connect();
    const WireDate june15{15, 6, 124};
    // Per case: the device's date, the parts typed, the device's date afterwards and the refusals
    // logged.
    struct Case {
        WireDate device;
        std::string year, month, day;
        WireDate after;
        std::vector<std::string> refused;
    };
    // 2024 is a leap year, so 29 February goes out; in 2023 it does not exist, and a year 2023
    // written against 29 February 2024 would make that date, so the year is refused. 1900 and 2155
    // are year bytes 0 and 255.
    const Case cases[] = {
        {{28, 2, 124}, "2024", "2", "29", {29, 2, 124}, {}},
        {{28, 2, 123}, "2023", "2", "29", {28, 2, 123}, {Refusal(kRowDay, "29", kNoSuchDate)}},
        {{29, 2, 124}, "2023", "2", "29", {29, 2, 124}, {Refusal(kRowYear, "2023", kNoSuchDate)}},
        {{31, 1, 124}, "2024", "4", "31", {31, 1, 124}, {Refusal(kRowMonth, "4", kNoSuchDate)}},
        {june15, "2024", "6", "31", june15, {Refusal(kRowDay, "31", kNoSuchDate)}},
        {june15, "2024", "6", "30", {30, 6, 124}, {}},
        {june15, "1899", "6", "15", june15, {Refusal(kRowYear, "1899", kOutOfRange)}},
        {june15, "1900", "6", "15", {15, 6, 0}, {}},
        {june15, "2155", "6", "15", {15, 6, 255}, {}},
        {june15, "2156", "6", "15", june15, {Refusal(kRowYear, "2156", kOutOfRange)}},
        {june15, "2200", "6", "15", june15, {Refusal(kRowYear, "2200", kOutOfRange)}},
        {june15, "2024", "0", "15", june15, {Refusal(kRowMonth, "0", kOutOfRange)}},
        {june15, "2024", "12", "15", {15, 12, 124}, {}},
        {june15, "2024", "13", "15", june15, {Refusal(kRowMonth, "13", kOutOfRange)}},
        {june15, "2024", "6", "0", june15, {Refusal(kRowDay, "0", kOutOfRange)}},
        {june15, "2024", "6", "32", june15, {Refusal(kRowDay, "32", kOutOfRange)}},
        {june15, "1900", "1", "1", {1, 1, 0}, {}},
        {june15, "2155", "12", "31", {31, 12, 255}, {}},
        // The parts travel one write at a time, each with the others the
        // device holds: the part whose write would make no date waits.
        {june15, "2023", "2", "29", {15, 2, 123}, {Refusal(kRowDay, "29", kNoSuchDate)}},
        {{31, 7, 124}, "2024", "6", "30", {30, 7, 124}, {Refusal(kRowMonth, "6", kNoSuchDate)}},
    };
    // Last case traced: the device holds 31 July 2024 and 2024-6-30 is typed; the year is
    // unchanged and not sent, the month with day 31 would make 31 June and is refused, then the
    // day goes out as 30 July.
    for (const Case& c : cases) {
        const std::string what = c.year + "-" + c.month + "-" + c.day;
        ShowDeviceDate(c.device);
        Type(kRowYear, c.year);
        Type(kRowMonth, c.month);
        Type(kRowDay, c.day);
        WriteDateRows(false);
        ExpectOnlyRealDatesSent(what);
        // Where the date must not change, not even a partial date may have been sent.
        if (c.after == c.device) {
            EXPECT_TRUE(Sent().empty()) << what;
        }
        EXPECT_EQ(gateway().state().config.date, c.after) << what;
        EXPECT_EQ(window.LogLines(), c.refused) << what;
        // The controls show the device's date afterwards, the year as the wire's byte plus 1900.
        EXPECT_EQ(TextOf(kRowDay), std::to_string(c.after[0])) << what;
        EXPECT_EQ(TextOf(kRowMonth), std::to_string(c.after[1])) << what;
        EXPECT_EQ(TextOf(kRowYear), std::to_string(c.after[2] + 1900)) << what;
    }
}

// A batch download refuses a part of a file's date that the wire cannot
// carry, like any value that does not fit its field.
TEST_F(ParamReadWrite, DownloadedDatePartsBeyondTheWireAreRefused) {
    Connect();
    const WireDate june15{15, 6, 124};
    struct Case {
        std::uint64_t year, month, day;
        WireDate after;
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {1900, 1, 1, {1, 1, 0}, {}},
        {2155, 12, 31, {31, 12, 255}, {}},
        {2024, 2, 29, {29, 2, 124}, {}},
        {1899, 6, 15, june15, {Refusal(kRowYear, "1899", kOutOfRange)}},
        {2156, 6, 15, june15, {Refusal(kRowYear, "2156", kOutOfRange)}},
        {2200, 6, 15, june15, {Refusal(kRowYear, "2200", kOutOfRange)}},
        {2024, 0, 15, june15, {Refusal(kRowMonth, "0", kOutOfRange)}},
        {2024, 13, 15, june15, {Refusal(kRowMonth, "13", kOutOfRange)}},
        {2024, 6, 0, june15, {Refusal(kRowDay, "0", kOutOfRange)}},
        {2024, 6, 32, june15, {Refusal(kRowDay, "32", kOutOfRange)}},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day);
        // The file's parts are placed in the blocks and staged, then written forced as a download
        // does.
        ShowDeviceDate(june15);
        // 2156 is 1900 + 256, one past what the year byte carries.
        blocks.hart.writeUnsigned(hart_offset::kYear, 2, c.year);
        blocks.hart.writeUnsigned(hart_offset::kMonth, 1, c.month);
        blocks.hart.writeUnsigned(hart_offset::kDay, 1, c.day);
        shared.downloadMode = 1;
        // The download stages every value first, then writes them.
        for (std::size_t row = kRowYear; row <= kRowDay; ++row) {
            WriteParameter(context, row, true, true);
        }
        // The journal is cleared after staging so only the writes' lines are compared.
        window.ClearJournal();
        WriteDateRows(true);
        // Download mode is turned off so the next case's ShowDeviceDate reads as usual.
        shared.downloadMode = 0;
        ExpectOnlyRealDatesSent(what);
        EXPECT_EQ(gateway().state().config.date, c.after) << what;
        EXPECT_EQ(window.LogLines(), c.refused) << what;
    }
}

// Every number field takes a whole number and nothing else; anything else is
// refused with a line naming the field, nothing is sent and the field shows
// what the device holds again.
TEST_F(ParamReadWrite, TypedNumbersAreWholeNumbersOrRefused) {
    Connect();
    for (std::size_t row : {kRowAssembly, kRowDamping}) {
        ASSERT_TRUE(ReadParameter(context, row, true, false));
    }
    // This one read fills all fifteen gateway settings, the address among them.
    ASSERT_TRUE(ReadParameter(context, 40, true, false));  // the gateway settings
    ASSERT_TRUE(ReadParameter(context, kRowModbusAddress, true, false));
    struct Case {
        std::size_t row;
        std::string typed;
        std::string_view refusal;  // empty: sent
        std::uint64_t sent;        // the binding's value afterwards
    };
    // Whole-number fields take blanks and a sign, "-0" being 0, but no exponent, fraction or
    // trailing text; damping is a float, so "1e1" is 10 and "-0" keeps its sign bit; the address
    // stops at 255.
    const Case cases[] = {
        {kRowAssembly, "12", {}, 12},
        {kRowAssembly, " 13 ", {}, 13},
        {kRowAssembly, "+5", {}, 5},
        {kRowAssembly, "-0", {}, 0},
        {kRowAssembly, "12ab", kNotANumber, 0},
        {kRowAssembly, "abc", kNotANumber, 0},
        {kRowAssembly, "", kNotANumber, 0},
        {kRowAssembly, "1e3", kNotANumber, 0},
        {kRowAssembly, "7.0", kNotANumber, 0},
        {kRowAssembly, "99999999999", kOutOfRange, 0},
        {kRowDamping, " 2.5 ", {}, FloatBits(2.5f)},
        {kRowDamping, "1e1", {}, FloatBits(10.0f)},
        {kRowDamping, "-0", {}, FloatBits(-0.0f)},
        {kRowDamping, "12ab", kNotANumber, 0},
        {kRowDamping, "3.5s", kNotANumber, 0},
        {kRowDamping, "1e39", kOutOfRange, 0},
        {kRowModbusAddress, "abc", kNotANumber, 0},
        {kRowModbusAddress, "12ab", kNotANumber, 0},
        {kRowModbusAddress, "+9", {}, 9},
        {kRowModbusAddress, "256", kOutOfRange, 0},
    };
    for (const Case& c : cases) {
        // A copy of the binding before the write, for the value and the shown text to be compared
        // against.
        const ParamValue held = values[c.row].current;
        ClearWire();
        window.ClearJournal();
        Type(c.row, c.typed);
        const bool written = WriteParameter(context, c.row, false, false);
        if (c.refusal.empty()) {
            EXPECT_TRUE(written) << c.typed;
            EXPECT_EQ(Sent().size(), 1u) << c.typed;
            // The binding's raw value, FloatBits for the float row.
            EXPECT_EQ(values[c.row].current.value, c.sent) << c.typed;
            EXPECT_TRUE(window.LogLines().empty()) << c.typed;
            continue;
        }
        EXPECT_FALSE(written) << c.typed;
        EXPECT_TRUE(Sent().empty()) << c.typed;
        EXPECT_EQ(values[c.row].current.value, held.value) << c.typed;
        // The control shows the held value as FormatValue formats it, not the typed text.
        EXPECT_EQ(TextOf(c.row), FormatValue(ParamTable[c.row], held)) << c.typed;
        EXPECT_EQ(window.LogLines(), std::vector<std::string>{Refusal(c.row, c.typed, c.refusal)});
    }
}

// A file carries numbers as bytes: a batch download sends those that fit
// and refuses those that do not with the same line as a typed one.
TEST_F(ParamReadWrite, DownloadedNumbersAreSentOrRefusedLikeTypedOnes) {
    Connect();
    struct Case {
        std::size_t row;
        std::uint64_t stored;
        std::string_view refusal;  // empty: sent
        std::string shown;         // the value in the log line
    };
    // Infinity fits the four bytes but is no finite number, so it is refused as out of range with
    // "inf" or "-inf" in the line.
    const Case cases[] = {
        {kRowAssembly, 12, {}, ""},
        {kRowAssembly, 0, {}, ""},
        {kRowAssembly, 0xFFFFFF, {}, ""},
        {kRowModbusAddress, 17, {}, ""},
        {kRowDamping, FloatBits(4.0f), {}, ""},
        {kRowDamping, FloatBits(std::numeric_limits<float>::infinity()), kOutOfRange, "inf"},
        {kRowDamping, FloatBits(-std::numeric_limits<float>::infinity()), kOutOfRange, "-inf"},
    };
    shared.downloadMode = 1;
    for (const Case& c : cases) {
        ClearWire();
        window.ClearJournal();
        // The raw value goes straight into the row's storage, as a loaded file would put it, and
        // is written forced.
        blocks.writeUnsigned(ParamTable[c.row].storage, c.stored);
        const bool written = WriteParameter(context, c.row, true, false);
        if (c.refusal.empty()) {
            EXPECT_TRUE(written) << c.row << " " << c.stored;
            EXPECT_EQ(Sent().size(), 1u) << c.row << " " << c.stored;
            EXPECT_EQ(values[c.row].current.value, c.stored);
            continue;
        }
        EXPECT_FALSE(written) << c.shown;
        EXPECT_TRUE(Sent().empty()) << c.shown;
        EXPECT_EQ(window.LogLines(), std::vector<std::string>{Refusal(c.row, c.shown, c.refusal)});
    }
    shared.downloadMode = 0;
}

// What the pages show of a loaded file reads back as the same number: a
// write from the pages then sends nothing and refuses nothing.
TEST_F(ParamReadWrite, NumbersShownFromAFileReadBackUnchanged) {
    Connect();
    // The extremes of their fields: the largest date, the three-byte maximum, the largest floats
    // either way, a tiny damping, address 255, register 65535 and a negative sensor limit.
    blocks.hart.writeUnsigned(hart_offset::kYear, 2, 2155);
    blocks.hart.writeUnsigned(hart_offset::kMonth, 1, 12);
    blocks.hart.writeUnsigned(hart_offset::kDay, 1, 31);
    blocks.hart.writeUnsigned(hart_offset::kAssemblyNumber, 3, 0xFFFFFF);
    blocks.hart.writeFloat(hart_offset::kPvUpper, std::numeric_limits<float>::max());
    blocks.hart.writeFloat(hart_offset::kPvLower, -std::numeric_limits<float>::max());
    blocks.hart.writeFloat(hart_offset::kPvDamping, 1e-7f);
    blocks.writeUnsigned(ParamTable[kRowModbusAddress].storage, 255);
    blocks.writeUnsigned(ParamTable[kRowRegisterUpper].storage, 65535);
    blocks.writeUnsigned(ParamTable[kRowSur0].storage, FloatBits(-1234.5f));
    const std::int32_t groups[] = {kGroupDeviceInfo, kGroupPvConfig, kGroupGatewaySettings,
                                   kGroupDeviceVariable0};
    for (const std::int32_t group : groups) {
        ASSERT_TRUE(ShowGroupFromBlocks(context, group));
    }
    ClearWire();
    window.ClearJournal();
    // Each editable number row of the shown groups is written unforced; a shown text that parsed
    // back to another number would be sent or refused.
    for (std::size_t row = 0; row < ParamRows().size(); ++row) {
        const ParamBinding& binding = ParamTable[row];
        // Only unsigned and float rows, not read-only, in the groups shown.
        const bool number = binding.type == kTypeUnsigned || binding.type == kTypeFloat;
        if (!number || binding.readOnly ||
            std::find(std::begin(groups), std::end(groups), binding.group) == std::end(groups)) {
            continue;
        }
        EXPECT_TRUE(WriteParameter(context, row, false, false)) << binding.varName;
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(window.LogLines().empty());
}

// A code the tables do not know shows as its code, on read-only lists and on
// lists the user writes; the latter is not sent back.
TEST_F(ParamReadWrite, UnknownCodesShowOnTheirListsAsTheirCode) {
    Connect();
    // 0x1234, 0xBEEF and alarm code 7 are codes the tables do not know.
    blocks.hart.writeUnsigned(hart_offset::kManufacturer, 2, 0x1234);
    blocks.hart.writeUnsigned(hart_offset::kDeviceType, 2, 0xBEEF);
    blocks.hart.writeUnsigned(hart_offset::kPvAlarmSelect, 1, 7);
    blocks.hart.writeUnsigned(hart_offset::kYear, 2, 2024);
    blocks.hart.writeUnsigned(hart_offset::kMonth, 1, 6);
    blocks.hart.writeUnsigned(hart_offset::kDay, 1, 15);
    InitControls(context);
    // Two rounds: showing again must not add the code's item a second time.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(ShowGroupFromBlocks(context, kGroupDeviceInfo));
        EXPECT_EQ(ControlOf(kRowManufacturer).text, "未知（0x1234）");
        EXPECT_EQ(ControlOf(kRowDeviceType).text, "未知（0xBEEF）");
        EXPECT_EQ(ControlOf(kRowAlarm).text, "未知（0x7）");
        EXPECT_EQ(ControlOf(kRowManufacturer).items.size(), 2u) << "the code's item, once";
        EXPECT_EQ(ControlOf(kRowDeviceType).items.size(), 5u) << "the code's item, once";
    }

    ClearWire();
    window.ClearJournal();
    // The alarm list's text is the unknown code's, which is no item of the list, so the write is
    // refused and nothing sent.
    EXPECT_FALSE(WriteParameter(context, kRowAlarm, false, false));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(window.LogLines(),
              std::vector<std::string>{Refusal(kRowAlarm, "未知（0x7）", "不在列表中")});

    // A known code selects its own item again.
    blocks.hart.writeUnsigned(hart_offset::kManufacturer, 2, MANUFACTURER_ID_MAKER);
    // With a known code its own item, not the unknown one, gives the text.
    ASSERT_TRUE(ShowGroupFromBlocks(context, kGroupDeviceInfo));
    EXPECT_EQ(ControlOf(kRowManufacturer).text,
              EnumToText(MANUFACTURER_ID_MAKER, ENUM_MANUFACTURER));
}

// The manufacturer and device type show alike on every HART revision, read
// from the identification's store, with a read command, or from the block.
class IdentityCodes : public ModelFixture, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(IdentityCodes, ShowTheGatewayOnEveryPath) {
    // Connect's first argument is the HART revision under test, the second the device revision.
    Connect(GetParam(), 2);
    InitControls(context);
    const std::string maker = EnumToText(MANUFACTURER_ID_MAKER, ENUM_MANUFACTURER);
    const std::string gatewayType = EnumToText(DEVICE_TYPE_GATEWAY, ENUM_DEVICE_TYPE);
    ASSERT_EQ(gatewayType, "KVX-2208");
    // Unforced, the codes come from the identification's store; forced, from a read command; both
    // paths must give the same codes and texts.
    for (const bool force : {false, true}) {
        ASSERT_TRUE(ReadParameter(context, kRowManufacturer, true, force));
        ASSERT_TRUE(ReadParameter(context, kRowDeviceType, true, force));
        EXPECT_EQ(values[kRowManufacturer].current.value, MANUFACTURER_ID_MAKER);
        EXPECT_EQ(values[kRowDeviceType].current.value, DEVICE_TYPE_GATEWAY);
        EXPECT_EQ(ControlOf(kRowManufacturer).text, maker);
        EXPECT_EQ(ControlOf(kRowDeviceType).text, gatewayType);
    }
    EXPECT_EQ(blocks.hart.readUnsigned(hart_offset::kDeviceType, 2), DEVICE_TYPE_GATEWAY);
    // The HART revision is read into the block before the block path is tried.
    ASSERT_TRUE(ReadParameter(context, 15, true, false));  // the HART revision
    // The binding is zeroed so the shown text can come only from the block.
    values[kRowDeviceType].current.value = 0;
    EXPECT_TRUE(ShowGroupFromBlocks(context, kGroupDeviceInfo));
    EXPECT_EQ(ControlOf(kRowDeviceType).text, gatewayType);
}

// HART revisions 5, 6 and 7.
INSTANTIATE_TEST_SUITE_P(HartRevisions, IdentityCodes, ::testing::Values(5, 6, 7));

TEST_F(ParamReadWrite, OneByteDeviceTypeInAnOlderBlockShowsExpanded) {
    // A revision-5 block holding only the device type's low byte must still show the full type.
    blocks.hart.writeUnsigned(hart_offset::kHartRevision, 1, 5);
    blocks.hart.writeUnsigned(hart_offset::kManufacturer, 2, MANUFACTURER_ID_MAKER);
    blocks.hart.writeUnsigned(hart_offset::kDeviceType, 2, DEVICE_TYPE_GATEWAY & 0xFF);
    InitControls(context);
    EXPECT_TRUE(ShowGroupFromBlocks(context, kGroupDeviceInfo));
    EXPECT_EQ(ControlOf(kRowDeviceType).text, "KVX-2208");
}

}  // namespace
}  // namespace kvx::test
