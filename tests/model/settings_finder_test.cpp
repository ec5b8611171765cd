// The instrument settings finder against the simulated gateway and an
// instrument whose slave address and line differ from the gateway's: the
// order of the candidates, the search, the settings put back (or kept), a
// stop, an exception counted as an answer, faults on the line and a gateway
// that stops answering.
#include "model/settings_finder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "sim/fault_schedule.h"
#include "sim/gateway_params.h"
#include "sim/instrument.h"
#include "tests/model/model_fixture.h"

namespace kvx::test {
namespace {

constexpr std::uint32_t k9600 = 3;
constexpr std::uint32_t k19200 = 4;
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kOdd = 1;
constexpr std::uint32_t kEven = 2;
// A holding register of the built-in map, and one it lacks.
constexpr std::uint16_t kMappedRegister = 0;
constexpr std::uint16_t kGap = 60000;

// The gateway's factory settings: address 1, 9600 baud, no parity, 1 stop bit.
constexpr InstrumentLine kFactory{1, k9600, kNone, 1};

TEST(SettingsFinderCandidatesTest, LikeliestFirstAndOneWriteWithinALineSetting) {
    FinderRequest request;
    request.firstAddress = 1;
    request.lastAddress = 3;
    request.bauds = {k19200, k9600};
    request.parities = {kEven, kNone};
    const InstrumentLine present{2, k9600, kNone, 1};
    const std::vector<InstrumentLine> expected = {
        // the present address with each line setting, fewest changes first
        {2, k9600, kNone, 1},
        {2, k9600, kEven, 1},
        {2, k19200, kNone, 1},
        {2, k19200, kEven, 1},
        // then the other addresses, line setting by line setting
        {1, k9600, kNone, 1},
        {3, k9600, kNone, 1},
        {1, k9600, kEven, 1},
        {3, k9600, kEven, 1},
        {1, k19200, kNone, 1},
        {3, k19200, kNone, 1},
        {1, k19200, kEven, 1},
        {3, k19200, kEven, 1},
    };
    EXPECT_EQ(FinderCandidates(present, request), expected);
}

TEST(SettingsFinderCandidatesTest, PresentAddressOutsideTheRangeAndNothingTicked) {
    FinderRequest request;
    request.firstAddress = 5;
    request.lastAddress = 300;  // beyond the last slave address
    const std::vector<InstrumentLine> candidates = FinderCandidates(kFactory, request);
    ASSERT_EQ(candidates.size(), 243u);
    EXPECT_EQ(candidates.front(), (InstrumentLine{5, k9600, kNone, 1}));
    EXPECT_EQ(candidates.back(), (InstrumentLine{247, k9600, kNone, 1}));
}

class SettingsFinderTest : public ModelFixture {
  protected:
    void SetUp() override { Connect(); }

    void PlaceInstrument(std::uint8_t address, std::uint32_t baud, sim::Parity parity) {
        sim::InstrumentSetup setup;
        setup.settings.address = address;
        setup.settings.serial.baud = baud;
        setup.settings.serial.parity = parity;
        sim::placeInstrument(gateway().state().modbus, setup);
    }

    // What the simulated gateway holds.
    InstrumentLine GatewayHolds() {
        const sim::GatewaySettings& s = gateway().state().config.settings;
        return {static_cast<std::uint32_t>(s.raw(sim::param::kModbusAddress)),
                static_cast<std::uint32_t>(s.raw(sim::param::kBaudRate)),
                static_cast<std::uint32_t>(s.raw(sim::param::kParity)),
                static_cast<std::uint32_t>(s.raw(sim::param::kStopBits))};
    }

    static FinderRequest Request(std::uint32_t last, std::vector<std::uint32_t> parities,
                                 std::uint16_t reg = kMappedRegister) {
        FinderRequest request;
        request.registerAddress = reg;
        request.firstAddress = 1;
        request.lastAddress = last;
        request.parities = std::move(parities);
        return request;
    }

    std::atomic<std::uint32_t> stop{0};
};

TEST_F(SettingsFinderTest, FindsAddressAndParityThenPutsTheOriginalBack) {
    PlaceInstrument(7, 9600, sim::Parity::Even);
    SettingsFinder finder(context, stop);
    ASSERT_TRUE(finder.ReadOriginal());
    EXPECT_EQ(finder.original(), kFactory);
    std::vector<FinderProgress> steps;
    const FinderResult result = finder.Search(
        Request(10, {kNone, kEven}), [&](const FinderProgress& step) { steps.push_back(step); });
    ASSERT_EQ(result.end, FinderEnd::Found) << FinderResultText(result, Language::English);
    EXPECT_EQ(result.found, (InstrumentLine{7, k9600, kEven, 1}));
    EXPECT_EQ(result.answer, TryOutcome::Answered);
    // Address 1 with both parities, 2..10 without parity, then 2..7 with even.
    EXPECT_EQ(result.tries, 2u + 9u + 6u);
    EXPECT_EQ(result.candidates, 20u);
    EXPECT_EQ(GatewayHolds(), *result.found);
    ASSERT_EQ(steps.size(), result.tries);
    // Time left is the line time of a try that wrote settings so far times
    // the tries to go; the first try, on the gateway's own settings, wrote
    // none, and alone would promise far too little.
    EXPECT_FALSE(steps[0].msLeft);
    EXPECT_FALSE(steps[1].msLeft);
    ASSERT_TRUE(steps[5].msLeft);
    EXPECT_EQ(*steps[5].msLeft, (steps[5].elapsedMs - steps[1].elapsedMs) / 4 * (20 - 5));
    EXPECT_GT(*steps[5].msLeft, steps[5].elapsedMs / 5 * (20 - 5));

    EXPECT_TRUE(finder.Changed());
    const WritePlanResult restored = finder.Restore();
    EXPECT_TRUE(restored.AllConfirmed());
    EXPECT_EQ(restored.parameters.size(), 2u);  // the address and the parity
    EXPECT_EQ(GatewayHolds(), kFactory);
    EXPECT_FALSE(finder.Changed());
}

TEST_F(SettingsFinderTest, KeptSettingsStayAndThePresentOnesAnswerAtOnce) {
    PlaceInstrument(1, 9600, sim::Parity::None);
    SettingsFinder finder(context, stop);
    ASSERT_TRUE(finder.ReadOriginal());
    ClearWire();
    const FinderResult result = finder.Search(Request(247, {kNone, kEven, kOdd}));
    ASSERT_EQ(result.end, FinderEnd::Found);
    EXPECT_EQ(result.tries, 1u);
    EXPECT_EQ(result.found, kFactory);
    // Nothing written: the first try is the gateway's own settings.
    EXPECT_EQ(SentNumbers(), (std::vector<std::uint8_t>{193, 194}));
    EXPECT_FALSE(finder.Changed());
}

TEST_F(SettingsFinderTest, AnExceptionIsAnAnswer) {
    PlaceInstrument(3, 9600, sim::Parity::Odd);
    SettingsFinder finder(context, stop);
    ASSERT_TRUE(finder.ReadOriginal());
    const FinderResult result = finder.Search(Request(5, {kNone, kOdd}, kGap));
    ASSERT_EQ(result.end, FinderEnd::Found);
    EXPECT_EQ(result.answer, TryOutcome::Exception);
    EXPECT_EQ(result.value, 2);  // illegal data address
    EXPECT_EQ(result.found, (InstrumentLine{3, k9600, kOdd, 1}));
    EXPECT_NE(FinderResultText(result).find("异常码 2"), std::string::npos);
    finder.Restore();
    EXPECT_EQ(GatewayHolds(), kFactory);
}

// The instrument at the last candidate, on a line that is busy and corrupts
// replies now and then: the outcome rule's retries carry the search through.
TEST_F(SettingsFinderTest, FoundAtTheLastTryThroughFaultsOnTheLine) {
    PlaceInstrument(6, 9600, sim::Parity::Odd);
    sim::FaultSchedule faults;
    faults.busyEvery = 7;
    faults.badChecksumEvery = 11;
    sim::scheduleFaults(loop, faults);
    SettingsFinder finder(context, stop);
    ASSERT_TRUE(finder.ReadOriginal());
    const FinderResult result = finder.Search(Request(6, {kNone, kEven, kOdd}));
    ASSERT_EQ(result.end, FinderEnd::Found) << FinderResultText(result, Language::English);
    EXPECT_EQ(result.tries, result.candidates);
    EXPECT_TRUE(finder.Restore().AllConfirmed());
    EXPECT_EQ(GatewayHolds(), kFactory);
}

TEST_F(SettingsFinderTest, NothingAnswersAndTheOriginalGoesBack) {
    PlaceInstrument(200, 19200, sim::Parity::Even);
    SettingsFinder finder(context, stop);
    ASSERT_TRUE(finder.ReadOriginal());
    const FinderResult result = finder.Search(Request(4, {kNone, kEven}));
    EXPECT_EQ(result.end, FinderEnd::NotFound);
    EXPECT_EQ(result.tries, 8u);
    EXPECT_FALSE(result.found);
    EXPECT_TRUE(finder.Restore().AllConfirmed());
    EXPECT_EQ(GatewayHolds(), kFactory);
}

TEST_F(SettingsFinderTest, AStopEndsTheSearchAfterTheTryThatRuns) {
    PlaceInstrument(200, 9600, sim::Parity::None);
    SettingsFinder finder(context, stop);
    ASSERT_TRUE(finder.ReadOriginal());
    const FinderResult result = finder.Search(Request(20, {}), [&](const FinderProgress& step) {
        if (step.done == 3) {
            stop.store(1);
        }
    });
    EXPECT_EQ(result.end, FinderEnd::Stopped);
    EXPECT_EQ(result.tries, 4u);
    // The finder's own stop leaves the restore alone.
    EXPECT_TRUE(finder.Restore().AllConfirmed());
    EXPECT_EQ(GatewayHolds(), kFactory);
}

TEST_F(SettingsFinderTest, AGatewayThatFallsSilentEndsTheSearchAndTheRestoreSaysSo) {
    PlaceInstrument(200, 9600, sim::Parity::None);
    SettingsFinder finder(context, stop);
    ASSERT_TRUE(finder.ReadOriginal());
    sim::FaultSchedule faults;
    faults.silentAfter = 12;
    sim::scheduleFaults(loop, faults);
    const FinderResult result = finder.Search(Request(20, {}));
    EXPECT_TRUE(result.end == FinderEnd::WriteFailed || result.end == FinderEnd::GatewayFailed)
        << FinderResultText(result, Language::English);
    EXPECT_TRUE(finder.Changed());
    const WritePlanResult restored = finder.Restore();
    EXPECT_FALSE(restored.AllConfirmed());
    EXPECT_NE(restored.end, PlanEnd::Completed);
}

TEST_F(SettingsFinderTest, UnreadSettingsWriteNothing) {
    PlaceInstrument(7, 9600, sim::Parity::Even);
    gateway().faults().inject(sim::Fault::Silence, 100);
    SettingsFinder finder(context, stop);
    EXPECT_FALSE(finder.ReadOriginal());
    gateway().faults().clear();
    ClearWire();
    EXPECT_EQ(finder.Search(Request(10, {kEven})).end, FinderEnd::NotRead);
    EXPECT_TRUE(finder.Restore().parameters.empty());
    EXPECT_TRUE(Sent().empty());
}

TEST(SettingsFinderTextTest, SettingsInBothLanguages) {
    const InstrumentLine line{7, k19200, kEven, 2};
    EXPECT_EQ(InstrumentLineText(line), "地址 7，19200，偶校验，2位");
    EXPECT_EQ(InstrumentLineText(line, Language::English),
              "address 7, 19200 baud, even parity, 2 stop bits");
    EXPECT_EQ(ParityOfName("even"), kEven);
    EXPECT_EQ(ParityName(kOdd), "odd");
    EXPECT_FALSE(ParityOfName("mark"));
}

}  // namespace
}  // namespace kvx::test
