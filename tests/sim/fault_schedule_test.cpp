// Standing faults on the virtual clock: each gateway counts the requests
// addressed to it and spoils the replies its schedule names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/fault_schedule.h"
#include "sim/sim_options.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

// 5 preambles and the 16-byte reply to command 1.
constexpr std::size_t kCleanPvReply = 21;

// Sends command 1 in a long frame to a device on the simulated loop and returns the raw reply
// bytes, which are empty when the device stays silent.
class FaultScheduleTest : public SimFixture {
  protected:
    Bytes readPv(const Device& device) { return exchange(longFrame(device, 1)); }

    // The numbers (from 1) of the first `count` requests for command 1 whose
    // reply `spoiled` picks out.
    template <typename Spoiled>
    std::vector<int> pick(const Device& device, int count, Spoiled spoiled) {
        std::vector<int> picked;
        // Each readPv is one request, so n numbers the requests sent to this device.
        for (int n = 1; n <= count; ++n) {
            if (spoiled(readPv(device))) {
                picked.push_back(n);
            }
        }
        return picked;
    }
};

bool isClean(const Bytes& wire) {
    const ParsedReply r = parseReply(wire);
    // A clean reply has the full length, a good checksum, response code 0 and five data bytes.
    return wire.size() == kCleanPvReply && r.checksumOk && r.code == 0 && r.data.size() == 5;
}

struct RepeatingCase {
    const char* name;
    // A pointer to the FaultSchedule member to set, so one test body covers every periodic fault.
    std::uint32_t FaultSchedule::*every;
    bool (*spoiled)(const Bytes& wire);
};

class RepeatingFault : public FaultScheduleTest,
                       public ::testing::WithParamInterface<RepeatingCase> {};

TEST_P(RepeatingFault, FallsOnEveryKthReplyAndLeavesTheOthersClean) {
    Device& device = addGateway();
    FaultSchedule schedule;
    // Every third request is spoiled, which is requests 3, 6 and 9 of nine; the rest must be
    // clean.
    schedule.*(GetParam().every) = 3;
    scheduleFaults(loop, schedule);
    std::vector<int> spoiled;
    for (int n = 1; n <= 9; ++n) {
        const Bytes wire = readPv(device);
        if (GetParam().spoiled(wire)) {
            spoiled.push_back(n);
        } else {
            EXPECT_TRUE(isClean(wire)) << "reply " << n;
        }
    }
    EXPECT_EQ(spoiled, (std::vector<int>{3, 6, 9}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RepeatingFault,
    ::testing::Values(RepeatingCase{"Busy", &FaultSchedule::busyEvery,
                                    [](const Bytes& w) {
                                        const ParsedReply r = parseReply(w);
                                        // A busy reply is well formed, with code 32 and no data.
                                        return r.checksumOk && r.code == 32 && r.data.empty();
                                    }},
                      RepeatingCase{"BadChecksum", &FaultSchedule::badChecksumEvery,
                                    [](const Bytes& w) {
                                        const ParsedReply r = parseReply(w);
                                        return r.found && !r.checksumOk;
                                    }},
                      RepeatingCase{"Truncated", &FaultSchedule::truncateEvery,
                                    [](const Bytes& w) { return w.size() == kCleanPvReply - 3; }},
                      RepeatingCase{"Noise", &FaultSchedule::noiseEvery,
                                    [](const Bytes& w) {
                                        // Noise adds four bytes in front, making 25, and the first
                                        // of them is not a preamble 0xFF; the reply after it still
                                        // parses.
                                        return w.size() == kCleanPvReply + 4 && w[0] != 0xFF &&
                                               parseReply(w).checksumOk;
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

struct SilenceCase {
    const char* name;
    FaultSchedule schedule;
    std::vector<int> silent;  // of the first ten requests
};

class SilencePattern : public FaultScheduleTest,
                       public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilencePattern, LeavesTheseRequestsUnanswered) {
    Device& device = addGateway();
    scheduleFaults(loop, GetParam().schedule);
    EXPECT_EQ(pick(device, 10, [](const Bytes& w) { return w.empty(); }), GetParam().silent);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SilencePattern,
    ::testing::Values(
        SilenceCase{"DeadFromTheStart", {.silentAfter = 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        SilenceCase{"DeadAfterFour", {.silentAfter = 4}, {5, 6, 7, 8, 9, 10}},
        SilenceCase{"Spells", {.spellAnswered = 3, .spellSilent = 2}, {4, 5, 9, 10}},
        // The silent requests of a spell count towards going dead.
        SilenceCase{"SpellsThenDead",
                    {.silentAfter = 7, .spellAnswered = 2, .spellSilent = 1},
                    {3, 6, 8, 9, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultScheduleTest, ARefusedCommandGetsItsCodeEveryTimeAndIsNotCarriedOut) {
    Device& device = addGateway();
    FaultSchedule schedule;
    // Command 18 is refused with code 7, and busyEvery 2 makes every second request busy.
    schedule.refusals[18] = 7;
    schedule.busyEvery = 2;
    scheduleFaults(loop, schedule);
    const auto before = device.state().config;
    const Bytes tagDescriptorDate(21, 0x41);
    for (int round = 0; round < 3; ++round) {  // the second one is also due to be busy
        const ParsedReply r = ask(device, 18, tagDescriptorDate);
        EXPECT_EQ(r.code, 7) << "round " << round;
        EXPECT_TRUE(r.data.empty());
    }
    // A refused write leaves the device configuration unchanged.
    EXPECT_EQ(device.state().config, before);
    // Request 4 is even, so the busy schedule still applies to commands that are not refused.
    EXPECT_EQ(ask(device, 13).code, 32);  // request 4
    EXPECT_EQ(ask(device, 13).code, 0);
}

TEST_F(FaultScheduleTest, FaultsMeetingOnOneReplyAllApplyAndSilenceWins) {
    Device& device = addGateway();
    // Request 6 is due for both busy (every 2nd) and a bad checksum (every 3rd); requests after
    // the 6th are never answered.
    scheduleFaults(loop, {.busyEvery = 2, .badChecksumEvery = 3, .silentAfter = 6});
    std::vector<ParsedReply> replies;
    for (int n = 1; n <= 8; ++n) {
        replies.push_back(parseReply(readPv(device)));
    }
    const ParsedReply& both = replies[5];  // request 6
    EXPECT_EQ(both.code, 32);
    EXPECT_FALSE(both.checksumOk);
    // Request 5 is due for neither fault and comes back clean.
    EXPECT_EQ(replies[4].code, 0);
    EXPECT_TRUE(replies[4].checksumOk);
    EXPECT_FALSE(replies[7].found);  // request 8 is due to be busy, but the gateway is dead
}

TEST_F(FaultScheduleTest, EachGatewayCountsItsOwnRequests) {
    Device& first = addGateway(0);
    scheduleFaults(loop, {.busyEvery = 2});
    Device& second = addGateway(1);  // added after the schedule: it follows it too
    const Device* order[] = {&first, &second, &first, &second, &first, &first};
    std::vector<int> busy;
    for (int n = 0; n < 6; ++n) {
        if (parseReply(readPv(*order[n])).code == 32) {
            busy.push_back(n);
        }
    }
    // The first gateway's 2nd and 4th requests are positions 2 and 5, and the second gateway's 2nd
    // request is position 3; each gateway keeps its own count.
    EXPECT_EQ(busy, (std::vector<int>{2, 3, 5}));
}

// A test's own faults for the next replies keep their length when the
// schedule plans the same fault.
TEST_F(FaultScheduleTest, FaultsPlannedByHandAreNotCutShort) {
    Device& device = addGateway();
    scheduleFaults(loop, {.spellAnswered = 1, .spellSilent = 1});
    // Silence set by hand covers requests 1–3. The schedule's pattern of one answered, one silent
    // still makes request 4 silent, answers request 5 and silences request 6.
    device.faults().inject(Fault::Silence, 3);
    EXPECT_EQ(pick(device, 6, [](const Bytes& w) { return w.empty(); }),
              (std::vector<int>{1, 2, 3, 4, 6}));
}

TEST_F(FaultScheduleTest, TheCommandLineFaultsReachTheGatewaysAndTheLogStillSeesAll) {
    std::string error;
    // Each of the two gateways is busy on every second request and refuses command 13 with code
    // 16.
    const auto options =
        parseSimOptions({"--devices", "2", "--busy-every", "2", "--refuse", "13:16"}, error);
    ASSERT_TRUE(options) << error;
    int frames = 0;
    populateLoop(*options, loop, [&frames](const FrameRecord&) { ++frames; });
    for (std::size_t i = 0; i < 2; ++i) {
        const Device& device = loop.device(i);
        EXPECT_EQ(ask(device, 1).code, 0);
        EXPECT_EQ(ask(device, 1).code, 32);
        // This is each device's third request, so the refusal code appears without a busy reply.
        EXPECT_EQ(ask(device, 13).code, 16);
    }
    // Six exchanges with two frames each give twelve frame records, including the spoiled replies.
    EXPECT_EQ(frames, 12);
}

}  // namespace
}  // namespace kvx::sim::test
