// Whatever the master sends, the simulator answers with whole frames and never
// steps outside its buffers (the sanitizer build checks the second part).
#include <gtest/gtest.h>

#include <random>

#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

using UntrustedInput = SimFixture;

// Two gateways listen, and the fixed seed makes the 2000 bursts the same on every run. Each burst
// holds 1 to 256 bytes: about 40 of 256 bytes are 0xFF, 20 are 0x82 and 10 are 0x02. Bursts are
// 300 ms of virtual time apart, and every reply the hook caught must pass its checksum.
TEST_F(UntrustedInput, RandomBytesOnTheWireOnlyEverGetWholeReplies) {
    addGateway(0);
    addGateway(1, 5, 1);
    std::mt19937 random(2208);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<FrameRecord> replies;
    loop.setTrafficHook([&](const FrameRecord& r) {
        if (r.device >= 0) {
            replies.push_back(r);
        }
    });
    for (int round = 0; round < 2000; ++round) {
        Bytes noise(1 + byte(random));
        for (auto& b : noise) {
            // Plenty of preambles and delimiters, so that frames do start.
            const int pick = byte(random);
            b = pick < 40   ? 0xFF
                : pick < 60 ? 0x82
                : pick < 70 ? 0x02
                            : static_cast<std::uint8_t>(byte(random));
        }
        wire.masterWrite(noise.data(), noise.size(), nowMs);
        nowMs += 300;
    }
    for (const FrameRecord& r : replies) {
        EXPECT_TRUE(parseReply(r.bytes).checksumOk);
    }
}

// Every command from 0 to 255 is sent to both gateways with nine data lengths of random bytes.
// Each reply must pass its checksum and echo the command, and any nonzero code must come without
// data.
TEST_F(UntrustedInput, EveryCommandWithAnyDataLengthGetsAWholeReply) {
    Device& v2 = addGateway(0, 7, 2);
    Device& v1 = addGateway(1, 6, 1);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> byte(0, 255);
    for (Device* device : {&v2, &v1}) {
        for (int command = 0; command < 256; ++command) {
            for (std::size_t length : {0, 1, 2, 4, 5, 9, 15, 33, 255}) {
                Bytes data(length);
                for (auto& b : data) {
                    b = static_cast<std::uint8_t>(byte(random));
                }
                const ParsedReply r = ask(*device, static_cast<std::uint8_t>(command), data);
                ASSERT_TRUE(r.checksumOk) << command << " with " << length << " bytes";
                EXPECT_EQ(r.command, command);
                if (r.code != 0) {
                    EXPECT_TRUE(r.data.empty()) << command;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kvx::sim::test
