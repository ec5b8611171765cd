// Traces as the tool writes them: read into a replay table, refused line by
// line when malformed, and answered again request by request, on the virtual
// clock where the wire matters.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "sim/trace_replay.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

// "FF 02" and the like, as a trace writes bytes.
Bytes hex(std::string_view text) {
    Bytes bytes;
    for (std::size_t at = 0; at + 1 < text.size(); at += 3) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16)));
    }
    return bytes;
}

Bytes withPreambles(const Bytes& frame, std::size_t preambles = 5) {
    Bytes wire(preambles, 0xFF);
    wire.insert(wire.end(), frame.begin(), frame.end());
    return wire;
}

std::optional<TraceReplay> parsed(std::string_view text) {
    TraceError error;
    std::optional<TraceReplay> replay = TraceReplay::parse(text, error);
    EXPECT_TRUE(replay) << "line " << error.line << ": " << error.reason;
    return replay;
}

ReplayAnswer answerTo(TraceReplay& replay, const Bytes& request) {
    return replay.answer(request.data(), request.size());
}

// Command 0 at poll address 0, and commands 13 and 1 by long address.
const Bytes kIdentify = hex("02 80 00 00 82");
const Bytes kReadTag = hex("82 A6 A1 2B 00 01 0D 00 A2");
const Bytes kReadPv = hex("82 A6 A1 2B 00 01 01 00 AE");
const Bytes kIdentity = hex("06 80 00 02 00 00 84");

TEST(TraceReplay, AnswersARequestWithTheReplyRecordedForIt) {
    auto replay = parsed(
        "# KVX-2208配置软件 2.1 通讯记录\n"
        "# 端口: /dev/ttyUSB0\n"
        "# 日期: 2026-12-13 09:40:12\n"
        "# time_ms dir status bytes ; decoded\n"
        "0 > ok FF FF FF FF FF 02 80 00 00 82 ; 0 Read Unique Identifier\n"
        "118 < ok 06 80 00 02 00 00 84 ; ok\n"
        "\n"
        "600 > ok FF FF FF FF FF 82 A6 A1 2B 00 01 0D 00 A2 ; 13 Read Tag, Descriptor, Date\n"
        "1100 < no-reply - ; 无响应\n");
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->requestCount(), 2u);
    const ReplayAnswer identity = answerTo(*replay, withPreambles(kIdentify));
    EXPECT_TRUE(identity.known);
    EXPECT_EQ(identity.bytes, withPreambles(kIdentity));
    const ReplayAnswer tag = answerTo(*replay, withPreambles(kReadTag));
    EXPECT_TRUE(tag.known);
    EXPECT_TRUE(tag.bytes.empty());
}

TEST(TraceReplay, ReadsTheSameTraceWrittenInOtherWays) {
    const char* const kSameTrace[] = {
        "0 > ok FF FF 02 80 00 00 82\n5 < ok 06 80 00 02 00 00 84\n",
        "0 > ok FF FF 02 80 00 00 82\r\n5 < ok 06 80 00 02 00 00 84\r\n",
        "0 > ok ff fF 02 80 00 00 82\n5 < ok 06 80 00 02 00 00 84\n",
        ("0  >\tok   FF FF 02 80 00 00 82   ; 0 Read Unique Identifier\n"
         "5 < ok 06 80 00 02 00 00 84 ;\n"),
        "\xEF\xBB\xBF# 通讯记录\r\n   \r\n0 > ok FF FF 02 80 00 00 82\n5 < ok 06 80 00 02 00 00 84",
    };
    for (const char* text : kSameTrace) {
        SCOPED_TRACE(text);
        auto replay = parsed(text);
        ASSERT_TRUE(replay);
        EXPECT_EQ(replay->requestCount(), 1u);
        EXPECT_EQ(answerTo(*replay, kIdentify).bytes, withPreambles(kIdentity));
    }
}

TEST(TraceReplay, RefusesAMalformedLineNamingIt) {
    struct Malformed {
        const char* text;
        std::size_t line;
        const char* mentions;
    };
    const Malformed kMalformed[] = {
        {"# header\nx1 > ok FF FF 02 80 00 00 82\n", 2, "time"},
        {"-5 > ok FF FF 02 80 00 00 82\n", 1, "time"},
        {"99999999999999999999999 > ok 02 80 00 00 82\n", 1, "time"},
        {"0 >> ok 02 80 00 00 82\n", 1, "direction"},
        {"0 = ok 02 80 00 00 82\n", 1, "direction"},
        {"0 > fine 02 80 00 00 82\n", 1, "status"},
        {"0 > no-reply 02 80 00 00 82\n", 1, "status"},
        {"0 > ok 02 8 00 00 82\n", 1, "byte"},
        {"0 > ok 02 800 00 82\n", 1, "byte"},
        {"0 > ok 02 80 0G 00 82\n", 1, "byte"},
        {"0 > ok 02 80 00 00 82;\n", 1, "byte"},
        {"0 > ok -\n", 1, "'-' on a request"},
        {"0 > ok 02 80 00 00 82\n1 < ok -\n", 2, "'-'"},
        {"0 > ok 02 80 00 00 82\n1 < no-reply 06 80\n", 2, "no-reply"},
        {"0 > ok 02 80 00 00 82\n1 < no-reply - 06\n", 2, "'-'"},
        {"0 > ok\n", 1, "expected"},
        {"0 >\n", 1, "expected"},
        {"0 > ok FF FF\n", 1, "preambles"},
        {"\n\n5 < ok 06 80 00 02 00 00 84\n", 3, "request"},
        {"0 > ok 02 80 00 00 82\r\n1 < ok 06\r80 00 02 00 00 84\r\n", 2, "byte"},
    };
    for (const Malformed& m : kMalformed) {
        SCOPED_TRACE(m.text);
        TraceError error;
        EXPECT_FALSE(TraceReplay::parse(m.text, error));
        EXPECT_EQ(error.line, m.line);
        EXPECT_NE(error.reason.find(m.mentions), std::string::npos) << error.reason;
    }
}

TEST(TraceReplay, ARecurringRequestTakesItsRepliesInOrderThenTheLastAgain) {
    auto replay = parsed(
        "0 > ok FF FF 02 80 00 00 82\n"
        "5 < ok 06 80 00 02 00 00 84\n"
        "10 > ok FF FF 82 A6 A1 2B 00 01 01 00 AE\n"
        "15 < ok 86 A6 A1 2B 00 01 01 02 00 00 0B\n"
        "20 > ok FF FF 02 80 00 00 82\n"
        "25 < no-reply -\n"
        "30 > ok FF FF 02 80 00 00 82\n"
        "35 < bad-checksum 06 80 00 02 00 00 85\n");
    ASSERT_TRUE(replay);
    const Bytes spoiled = withPreambles(hex("06 80 00 02 00 00 85"));
    const Bytes expected[] = {withPreambles(kIdentity), {}, spoiled, spoiled, spoiled};
    for (const Bytes& reply : expected) {
        EXPECT_EQ(answerTo(*replay, kIdentify).bytes, reply);
    }
}

TEST(TraceReplay, SilenceWhereTheTraceHasNoReplyAndUnknownForWhatItNeverHad) {
    auto replay = parsed(
        "0 > ok FF FF 02 80 00 00 82\n"
        "10 > ok FF FF 82 A6 A1 2B 00 01 0D 00 A2\n"
        "20 < incomplete 86 A6 A1 2B\n"
        "30 > ok FF FF 82 A6 A1 2B 00 01 01 00 AE\n");
    ASSERT_TRUE(replay);
    struct Case {
        Bytes request;
        bool known;
        Bytes reply;
    };
    const Case kCases[] = {
        {kIdentify, true, {}},  // another request came next
        {kReadTag, true, withPreambles(hex("86 A6 A1 2B"))},
        {kReadPv, true, {}},  // the trace ended
        {hex("02 81 00 00 83"), false, {}},
    };
    for (const Case& c : kCases) {
        const ReplayAnswer answer = answerTo(*replay, c.request);
        EXPECT_EQ(answer.known, c.known);
        EXPECT_EQ(answer.bytes, c.reply);
    }
}

TEST(TraceReplay, PreamblesAreNoPartOfTheRequest) {
    const std::pair<std::size_t, std::size_t> kRecordedAndSent[] = {
        {5, 0}, {5, 2}, {5, 20}, {0, 5}};
    for (const auto& [recorded, sent] : kRecordedAndSent) {
        SCOPED_TRACE(std::to_string(recorded) + " recorded, " + std::to_string(sent) + " sent");
        std::string text = "0 > ok";
        for (std::size_t i = 0; i < recorded; ++i) {
            text += " FF";
        }
        auto replay = parsed(text + " 02 80 00 00 82\n1 < ok 06 80 00 02 00 00 84\n");
        ASSERT_TRUE(replay);
        EXPECT_EQ(answerTo(*replay, withPreambles(kIdentify, sent)).bytes,
                  withPreambles(kIdentity));
    }
}

// Whatever the file holds, it is read or refused at a line it has (the
// sanitizer build checks that no byte outside the text is touched).
TEST(TraceReplay, AnyTextIsReadOrRefusedAtOneOfItsLines) {
    const char* const kPieces[] = {
        "0",  "118", "-7", ">", "<", "ok", "no-reply", "busy", "-",        "FF", "02",
        "a0", "8",   "0G", ";", "#", "\n", "\r\n",     "\r",   "\xE6\x97", " ",  "\t",
    };
    std::mt19937 random(2208);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> length(0, 60);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            text += kPieces[piece(random)];
            text += ' ';
        }
        TraceError error;
        if (auto replay = TraceReplay::parse(text, error)) {
            continue;
        }
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        EXPECT_GE(error.line, 1u) << text;
        EXPECT_LE(error.line, lines + 1) << text;
        EXPECT_FALSE(error.reason.empty()) << text;
    }
}

// Each test writes its own file and removes it.
class TraceFile : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove(path); }

    void write(std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

    std::string path = (std::filesystem::temp_directory_path() /
                        ("kvx-trace-" + std::to_string(::getpid()) + ".trace"))
                           .string();
};

TEST_F(TraceFile, ErrorsNameTheFileAndTheLine) {
    std::string error;
    EXPECT_FALSE(TraceReplay::load(path, error));
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;

    write("# trace\n0 > ok FF FF 02 80 00 00 82\n5 < ok 06 80 00 02 00 00 84\n9 ? ok 02\n");
    EXPECT_FALSE(TraceReplay::load(path, error));
    EXPECT_EQ(error.rfind(path + ":4: bad direction", 0), 0u) << error;

    EXPECT_FALSE(TraceReplay::load(std::filesystem::temp_directory_path().string(), error));
}

// The replay answering on the loop in place of the gateways.
class TraceReplayOnTheLoop : public SimFixture {
  protected:
    void replay(TraceReplay& trace) {
        answerFromReplay(loop, trace, [this](const MasterFrame& request) {
            unknown.emplace_back(request.bytes.begin(), request.bytes.begin() + request.size);
        });
    }

    std::vector<Bytes> unknown;
};

TEST_F(TraceReplayOnTheLoop, RepliesAfterTheTurnaroundWithFivePreamblesAsRecorded) {
    addGateway(0);
    auto trace = parsed("0 > ok FF FF 02 80 00 00 82\n40 < bad-checksum 06 80 00 02 00 00 85\n");
    ASSERT_TRUE(trace);
    replay(*trace);
    std::vector<FrameRecord> replies;
    loop.setTrafficHook([&](const FrameRecord& r) {
        if (r.device >= 0) {
            replies.push_back(r);
        }
    });

    const std::uint64_t sentAt = nowMs;
    EXPECT_EQ(exchange(withPreambles(kIdentify)), withPreambles(hex("06 80 00 02 00 00 85")));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].atMs, sentAt + Loop::kDefaultTurnaroundMs);

    // The gateway at poll address 0 would answer this; the trace lacks it.
    const Bytes unrecorded = hex("02 00 00 00 02");
    EXPECT_TRUE(exchange(withPreambles(unrecorded)).empty());
    EXPECT_EQ(unknown, std::vector<Bytes>{unrecorded});
}

TEST_F(TraceReplayOnTheLoop, ReplaysTheRecordedRevision5Transmitter) {
    std::string error;
    auto trace = TraceReplay::load(KVX_SIM_TEST_DATA "/hart5_transmitter.trace", error);
    ASSERT_TRUE(trace) << error;
    replay(*trace);

    const ParsedReply identity = parseReply(exchange(withPreambles(kIdentify)));
    ASSERT_TRUE(identity.checksumOk);
    EXPECT_EQ(identity.data, Bytes({254, 0x2A, 0x0C, 5, 5, 3, 1, 0x08, 0, 0x12, 0x34, 0x56}));

    const Bytes readPv = withPreambles(hex("82 AA 0C 12 34 56 01 00 55"));
    for (const float kPa : {12.75f, 12.8125f, 12.8125f}) {
        const ParsedReply pv = parseReply(exchange(readPv));
        ASSERT_TRUE(pv.checksumOk);
        EXPECT_EQ(pv.command, 1);
        ASSERT_EQ(pv.data.size(), 5u);
        EXPECT_EQ(pv.data[0], 12);  // kPa
        EXPECT_EQ(floatAt(pv.data, 1), kPa);
    }
    EXPECT_TRUE(unknown.empty());
}

}  // namespace
}  // namespace kvx::sim::test
