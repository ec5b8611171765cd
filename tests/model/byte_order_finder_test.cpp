// The finder names the gateway's float formats by the digits technicians
// use, and keeps only the readings of a pair that can be a measurement.
#include "model/byte_order_finder.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "sim/fault_schedule.h"
#include "sim/gateway_params.h"
#include "sim/instrument.h"
#include "sim/instrument_map.h"
#include "tests/model/model_fixture.h"

namespace kvx {
namespace {

TEST(ByteOrderFinder, FormatsByTheirDigits) {
    struct Case {
        const char* digits;
        std::optional<std::uint32_t> format;
    };
    const Case cases[] = {
        {"0123", 0u},           {"3210", 1u},           {"1032", 2u},       {"2301", 3u},
        {"2 3 0 1", 3u},        {"2310", std::nullopt}, {"", std::nullopt}, {"01234", std::nullopt},
        {"abcd", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatFormatOfDigits(c.digits), c.format) << c.digits;
    }
}

TEST(ByteOrderFinder, OnlyTheRightOrderOfAValueCanBeAMeasurement) {
    // 123.456 is 42 F6 E9 79; an instrument with its words swapped (2 3 0 1)
    // holds E9 79 42 F6, which the other three orders read as -1.9e25,
    // -9.9e32 and 1.5e35.
    EXPECT_EQ(PlausibleFloatFormats(ReadPair({0xE9, 0x79, 0x42, 0xF6})),
              std::vector<std::uint32_t>{3});
    EXPECT_EQ(PlausibleFloatFormats(ReadPair({0x42, 0xF6, 0xE9, 0x79})),
              std::vector<std::uint32_t>{0});
    // A value whose low word is zero leaves two: 100.0 (42 C8 00 00) with its
    // bytes swapped is -198656, a number too. Zero reads as zero every way.
    EXPECT_EQ(PlausibleFloatFormats(ReadPair({0x42, 0xC8, 0x00, 0x00})),
              (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(PlausibleFloatFormats(ReadPair({0, 0, 0, 0})),
              (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace kvx

// The finder against the simulated gateway and an instrument that keeps its
// floats in the order 2 3 0 1, its variable 0 at register 0 in holding and
// input registers alike.
namespace kvx::test {
namespace {

constexpr std::uint32_t kWordsSwapped = 3;  // "Float 2 3 0 1"
constexpr float kInstrumentValue = 42.5f;
constexpr std::uint8_t kFixedCurrentCommand = 40;

class ByteOrderFinderTest : public ModelFixture {
  protected:
    void SetUp() override {
        Connect();
        sim::MapError error;
        sim::InstrumentSetup setup;
        setup.map = sim::parseInstrumentMap("holding 0 float 42.5\ninput 0 float 42.5\n", error);
        ASSERT_TRUE(setup.map) << error.reason;
        setup.settings.byteOrder = kWordsSwapped;
        sim::placeInstrument(gateway().state().modbus, setup);
        ClearWire();
    }

    sim::GatewaySettings& settings() { return gateway().state().config.settings; }

    // The currents command 40 was sent with, in order.
    std::vector<float> FixedCurrentsSent() const {
        std::vector<float> currents;
        for (const SentCommand& sent : Sent()) {
            if (sent.number == kFixedCurrentCommand && sent.data.size() == 4) {
                currents.push_back(std::bit_cast<float>(
                    static_cast<std::uint32_t>(sent.data[0]) << 24 |
                    static_cast<std::uint32_t>(sent.data[1]) << 16 |
                    static_cast<std::uint32_t>(sent.data[2]) << 8 | sent.data[3]));
            }
        }
        return currents;
    }
};

TEST_F(ByteOrderFinderTest, HoldingRegistersReadRawNameTheOrderAndTheWriteMakesTheVariableRight) {
    const std::optional<VariableSource> source = ReadVariableSource(context, 0);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->readableByTests());
    EXPECT_EQ(source->address, 0);
    EXPECT_EQ(source->format, 0u);
    EXPECT_NE(ReadVariableOverHart(context, 0).value, kInstrumentValue)
        << "the gateway decodes the pair in the wrong order";

    const PairOutcome read = ReadRegisterPair(context, source->address);
    ASSERT_TRUE(read.pair);
    EXPECT_EQ(PlausibleFloatFormats(*read.pair), std::vector<std::uint32_t>{kWordsSwapped});
    EXPECT_EQ(read.pair->floats[kWordsSwapped].value, kInstrumentValue);

    EXPECT_TRUE(WriteFloatFormat(context, kWordsSwapped).AllConfirmed());
    EXPECT_EQ(settings().raw(sim::param::kFloatFormat), kWordsSwapped);
    const VariableValue after = ReadVariableOverHart(context, 0);
    EXPECT_TRUE(after.good());
    EXPECT_EQ(after.value, kInstrumentValue);
}

TEST_F(ByteOrderFinderTest, APairThatCannotBeReadSaysWhy) {
    const PairOutcome read = ReadRegisterPair(context, 40);
    EXPECT_FALSE(read.pair);
    EXPECT_EQ(read.failure.outcome, AddressOutcome::IllegalAddress);
}

TEST_F(ByteOrderFinderTest, InputRegistersAreTriedOnTheGatewayWithTheLoopCurrentHeld) {
    settings().setRaw(sim::param::kVariableFunction, kInputRegisterFunction);
    const std::optional<VariableSource> source = ReadVariableSource(context, 0);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->readableByTests());
    const float before = gateway().state().analog.fixedMa;
    ClearWire();

    std::vector<std::uint32_t> told;
    const FormatTrial trial =
        TryFloatFormats(context, *source, [&](std::uint32_t format, const FormatTry&) {
            // Meanwhile the output stays where it was.
            EXPECT_GT(gateway().state().analog.fixedMa, 0.0f) << format;
            told.push_back(format);
            return true;
        });
    EXPECT_EQ(trial.end, TrialEnd::Completed);
    EXPECT_EQ(told, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        EXPECT_TRUE(trial.tries[format].tried);
        EXPECT_EQ(trial.tries[format].canBeMeasurement(), format == kWordsSwapped) << format;
    }
    EXPECT_EQ(trial.tries[kWordsSwapped].value.value, kInstrumentValue);
    // Fixed at the present current first, returned to normal last.
    const std::vector<float> currents = FixedCurrentsSent();
    ASSERT_EQ(currents.size(), 2u);
    EXPECT_NEAR(currents.front(), trial.heldCurrent, 1e-4);
    EXPECT_GE(trial.heldCurrent, 3.5f);
    EXPECT_EQ(currents.back(), 0.0f);
    EXPECT_EQ(gateway().state().analog.fixedMa, before);
    EXPECT_TRUE(trial.currentReleased);
    // The original format is back.
    EXPECT_TRUE(trial.formatRestored);
    EXPECT_EQ(settings().raw(sim::param::kFloatFormat), 0u);
}

TEST_F(ByteOrderFinderTest, AStoppedOrFailedTrialPutsTheFormatAndTheLoopBack) {
    settings().setRaw(sim::param::kVariableFunction, kInputRegisterFunction);
    settings().setRaw(sim::param::kFloatFormat, 1);
    const std::optional<VariableSource> source = ReadVariableSource(context, 0);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->format, 1u);

    const FormatTrial stopped = TryFloatFormats(
        context, *source, [](std::uint32_t format, const FormatTry&) { return format < 1; });
    EXPECT_EQ(stopped.end, TrialEnd::Stopped);
    EXPECT_FALSE(stopped.tries[2].tried);
    EXPECT_TRUE(stopped.formatRestored);
    EXPECT_TRUE(stopped.currentReleased);
    EXPECT_EQ(settings().raw(sim::param::kFloatFormat), 1u);
    EXPECT_EQ(gateway().state().analog.fixedMa, 0.0f);

    // The gateway refuses the format's writes: the trial ends at the first,
    // nothing to put back, and the loop current still goes back to normal.
    ClearWire();
    sim::FaultSchedule schedule;
    schedule.refusals[191] = 7;
    sim::scheduleFaults(loop, schedule);
    const FormatTrial refused = TryFloatFormats(context, *source);
    EXPECT_EQ(refused.end, TrialEnd::FormatNotWritten);
    EXPECT_FALSE(refused.tries[1].tried);
    EXPECT_TRUE(refused.formatRestored);
    EXPECT_TRUE(refused.currentReleased);
    EXPECT_EQ(FixedCurrentsSent().back(), 0.0f);
    EXPECT_EQ(gateway().state().analog.fixedMa, 0.0f);
}

}  // namespace
}  // namespace kvx::test
