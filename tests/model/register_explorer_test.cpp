// The register explorer against the simulated gateway and its instrument: a
// row per address, a pair read once as its raw bytes, gaps told from their
// neighbours, time-outs, a stop, and a gateway that stops answering.
#include "model/register_explorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "sim/instrument.h"
#include "sim/instrument_map.h"
#include "tests/model/model_fixture.h"

namespace kvx::test {
namespace {

// These are the command numbers the explorer sends on the wire: 193 sends a Modbus test and 194
// asks for its result. kCdab indexes PairReading::floats.
constexpr std::uint8_t kSendCommand = 193;
constexpr std::uint8_t kResultCommand = 194;
constexpr std::uint8_t kCdab = 3;  // "Float 2 3 0 1" among the float orders

// 10.0 at 20 and a signed -1 at 23 in an instrument of the order 2 3 0 1; 24
// and 31 are gaps.
constexpr const char* kMap =
    "holding 20 float 10\n"
    "holding 22 u16 0x1234\n"
    "holding 23 s16 -1\n"
    "holding 30 u16 7\n"
    "coil 0-35 0\n"
    "coil 1 1\n"
    "coil 33 1\n";

class RegisterExplorerTest : public ModelFixture {
  protected:
    void SetUp() override {
        // The instrument is placed from kMap with byte order 3. ClearWire then empties the record,
        // so Sent() holds only the explorer's own traffic.
        Connect();
        sim::MapError error;
        sim::InstrumentSetup setup;
        setup.map = sim::parseInstrumentMap(kMap, error);
        ASSERT_TRUE(setup.map) << error.reason;
        setup.settings.byteOrder = kCdab;
        sim::placeInstrument(gateway().state().modbus, setup);
        ClearWire();
    }

    // The callback returns false to ask for a stop. With stopAfter 1, the first row gives
    // rows.size() == 1, so `1 < 1` is false and the reading stops. With stopAfter 0, a stop is
    // never asked for.
    ExploreEnd Explore(ModbusReadTable table, std::uint16_t first, std::uint32_t count,
                       std::size_t stopAfter = 0) {
        // The rows are cleared so that each call's rows stand alone, even when one test explores
        // twice.
        rows.clear();
        return ExploreAddresses(context, table, first, count, [&](const AddressReading& row) {
            rows.push_back(row);
            return stopAfter == 0 || rows.size() < stopAfter;
        });
    }

    // The data types the register tests were sent with, in order.
    std::vector<std::uint8_t> SentDataTypes() const {
        std::vector<std::uint8_t> types;
        for (const SentCommand& sent : Sent()) {
            // Only sends with four data bytes count. In the register tests the fourth byte is the
            // data type; the coil test reads the same byte as a count.
            if (sent.number == kSendCommand && sent.data.size() == 4) {
                types.push_back(sent.data[3]);
            }
        }
        return types;
    }

    std::vector<AddressReading> rows;
};

TEST_F(RegisterExplorerTest, PairsReadOnceAsRawBytesAndDecodedEveryWay) {
    // Addresses 20..23 are read as the pairs 20-21 and 22-23, hence two sends of type 12.
    EXPECT_EQ(Explore(ModbusReadTable::HoldingRegisters, 20, 4), ExploreEnd::Complete);
    ASSERT_EQ(rows.size(), 4u);
    // Two tests, each a raw pair: "Unsigned Long 0 1 2 3".
    EXPECT_EQ(SentDataTypes(), (std::vector<std::uint8_t>{12, 12}));
    EXPECT_EQ(rows[0].address, 20);
    ASSERT_TRUE(rows[0].pair);
    // The CDAB instrument stores 10.0 as 00 00 41 20. Read in order 3 this gives 10.0, while order
    // 0 cannot be a measurement.
    EXPECT_EQ(rows[0].pair->bytes, (std::array<std::uint8_t, 4>{0x00, 0x00, 0x41, 0x20}));
    EXPECT_EQ(rows[0].pair->floats[kCdab].value, 10.0f);
    EXPECT_FALSE(rows[0].pair->floats[0].canBeMeasurement());
    EXPECT_EQ(rows[0].word.unsigned16, 0);
    EXPECT_EQ(rows[1].address, 21);
    EXPECT_FALSE(rows[1].pair) << "the pair belongs to its first register";
    EXPECT_EQ(rows[1].word.unsigned16, 0x4120);
    // The pair 22-23 joins 0x1234 and 0xFFFF, the register that holds -1.
    EXPECT_EQ(rows[2].pair->unsigned32, 0x1234FFFFu);
    EXPECT_EQ(rows[3].word.signed16, -1);
    for (const AddressReading& row : rows) {
        EXPECT_EQ(row.outcome, AddressOutcome::Read);
        EXPECT_EQ(AddressOutcomeText(row), "");
    }
}

TEST_F(RegisterExplorerTest, AGapIsToldFromItsNeighbours) {
    // 30 is there and 31 is not: the pair fails whole, then each alone.
    EXPECT_EQ(Explore(ModbusReadTable::HoldingRegisters, 29, 4), ExploreEnd::Complete);
    ASSERT_EQ(rows.size(), 4u);
    const AddressOutcome expected[] = {AddressOutcome::IllegalAddress, AddressOutcome::Read,
                                       AddressOutcome::IllegalAddress,
                                       AddressOutcome::IllegalAddress};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].address, 29 + i);
        EXPECT_EQ(rows[i].outcome, expected[i]) << rows[i].address;
        EXPECT_FALSE(rows[i].pair);
    }
    EXPECT_EQ(rows[1].word.unsigned16, 7);
    EXPECT_EQ(AddressOutcomeText(rows[0]), "非法地址");
    EXPECT_EQ(AddressOutcomeText(rows[0], Language::English), "illegal data address");
    // An illegal address leaves test status 5.
    EXPECT_EQ(rows[0].testStatus, 5);
    // 29-30 and 31-32 as pairs, then each of the four alone.
    EXPECT_EQ(SentDataTypes(), (std::vector<std::uint8_t>{12, 6, 6, 12, 6, 6}));
}

TEST_F(RegisterExplorerTest, AnInstrumentThatDoesNotAnswerTimesOut) {
    // Moving the simulated instrument to slave address 9 means nothing answers at the explored
    // address, so each row times out with status 4.
    gateway().state().modbus.instrument.address = 9;
    EXPECT_EQ(Explore(ModbusReadTable::HoldingRegisters, 20, 3), ExploreEnd::Complete);
    ASSERT_EQ(rows.size(), 3u);
    for (const AddressReading& row : rows) {
        EXPECT_EQ(row.outcome, AddressOutcome::Timeout);
        EXPECT_EQ(row.testStatus, 4);
        EXPECT_EQ(AddressOutcomeText(row), "超时");
    }
}

TEST_F(RegisterExplorerTest, CoilsAndInputsAsBitsUpToThirtyTwoATest) {
    // The map holds coils 0..35. A first test reads 32 bits (0..31). The next reads 8 (32..39) and
    // fails on the gap at 36..39, so each of those 8 is read alone: 32..35 succeed and 36..39 are
    // illegal.
    EXPECT_EQ(Explore(ModbusReadTable::Coils, 0, 40), ExploreEnd::Complete);
    ASSERT_EQ(rows.size(), 40u);
    for (const AddressReading& row : rows) {
        const bool there = row.address <= 35;
        EXPECT_EQ(row.outcome, there ? AddressOutcome::Read : AddressOutcome::IllegalAddress)
            << row.address;
        EXPECT_EQ(row.bit, row.address == 1 || row.address == 33) << row.address;
    }
    // 0..31 at once, then 32..39 at once and, for its gap, each alone.
    std::vector<std::uint8_t> counts;
    for (const SentCommand& sent : Sent()) {
        if (sent.number == kSendCommand) {
            ASSERT_EQ(sent.data.size(), 4u);
            EXPECT_EQ(sent.data[0], 1) << "function 1";
            counts.push_back(sent.data[3]);
        }
    }
    EXPECT_EQ(counts, (std::vector<std::uint8_t>{32, 8, 1, 1, 1, 1, 1, 1, 1, 1}));

    // The map declares no discrete inputs, so the first input is an illegal address.
    EXPECT_EQ(Explore(ModbusReadTable::DiscreteInputs, 0, 2), ExploreEnd::Complete);
    EXPECT_EQ(rows[0].outcome, AddressOutcome::IllegalAddress) << "this map has no inputs";
}

TEST_F(RegisterExplorerTest, ASlowInstrumentIsWaitedForByAskingTheResultAgain) {
    // The Modbus exchange outlasts the reply to the send: the first result
    // says it has not finished.
    gateway().state().modbus.latencyMs = 500;
    EXPECT_EQ(Explore(ModbusReadTable::HoldingRegisters, 20, 2), ExploreEnd::Complete);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].outcome, AddressOutcome::Read);
    EXPECT_EQ(rows[0].pair->floats[kCdab].value, 10.0f);
    const std::vector<std::uint8_t> numbers = SentNumbers();
    EXPECT_GT(std::count(numbers.begin(), numbers.end(), kResultCommand), 1);

    // One that does not finish in time shows the gateway's status.
    gateway().state().modbus.test = {};
    gateway().state().modbus.latencyMs = 60'000;
    EXPECT_EQ(Explore(ModbusReadTable::HoldingRegisters, 20, 1), ExploreEnd::Complete);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, AddressOutcome::TestFailed);
    EXPECT_TRUE(rows[0].testStatus == 1 || rows[0].testStatus == 2);
    EXPECT_EQ(AddressOutcomeText(rows[0]), TestStatusMessageOf(rows[0].testStatus).text);
}

TEST_F(RegisterExplorerTest, AStopEndsTheReadingBeforeTheNextTest) {
    // A stop after the first row ends the reading before a second test is sent, so one send and
    // one row.
    EXPECT_EQ(Explore(ModbusReadTable::HoldingRegisters, 20, 10, 1), ExploreEnd::Stopped);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(SentDataTypes().size(), 1u);

    ClearWire();
    // A stop already requested ends the reading before anything is sent. It is reset afterwards so
    // later reads are not stopped.
    shared.stopRequested.store(1);
    EXPECT_EQ(Explore(ModbusReadTable::HoldingRegisters, 20, 10), ExploreEnd::Stopped);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(Sent().empty());
    shared.stopRequested.store(0);
}

TEST_F(RegisterExplorerTest, AGatewayThatStopsAnsweringEndsTheReading) {
    // With the gateway silent the first send fails. Both rows of that pair carry SendFailed, and
    // the reading ends as GatewayFailed.
    gateway().faults().inject(sim::Fault::Silence, 1000);
    EXPECT_EQ(Explore(ModbusReadTable::HoldingRegisters, 20, 10), ExploreEnd::GatewayFailed);
    ASSERT_EQ(rows.size(), 2u) << "the first pair's rows say why";
    EXPECT_EQ(rows[0].outcome, AddressOutcome::SendFailed);
    EXPECT_EQ(AddressOutcomeText(rows[0]), "发送命令错误！");
}

TEST_F(RegisterExplorerTest, TheRangeEndsAtTheLastAddress) {
    // The count of 10 from 65534 is cut at 65535, leaving two rows.
    EXPECT_EQ(Explore(ModbusReadTable::HoldingRegisters, 65534, 10), ExploreEnd::Complete);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].address, 65535);
}

}  // namespace
}  // namespace kvx::test
