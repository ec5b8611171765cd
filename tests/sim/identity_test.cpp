#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

using Identity = SimFixture;

// Replies worked out by hand: device identifier 2B 00 01 (the first on the
// loop), software revision 3, hardware revision 2 (byte 0x10), 5 preambles,
// cold start in the device status of the first reply.
TEST_F(Identity, Revision7ReplyCarries22DataBytes) {
    addGateway(0, 7, 2);
    const Bytes expected{0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                    // preambles
                         0x06, 0x00, 0x00, 0x18, 0x00, 0x20,              // 24 = 22 data + 2 status
                         0xFE, 0xE6, 0xA1, 0x05, 0x07, 0x02, 0x03, 0x10,  // 254, E6A1, ...
                         0x00, 0x2B, 0x00, 0x01, 0x05, 0x06, 0x00, 0x00,  // flags, id, ...
                         0x00, 0x00, 0xE6, 0x00, 0xE6, 0x01,              // manufacturer 00E6, ...
                         0xBC};
    EXPECT_EQ(exchange(shortFrame(0)), expected);
}

TEST_F(Identity, Revision5ReplyCarries12DataBytes) {
    addGateway(0, 5, 2);
    const Bytes expected{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x00, 0x00, 0x0E, 0x00, 0x20, 0xFE,
                         0xE6, 0xA1, 0x05, 0x05, 0x02, 0x03, 0x10, 0x00, 0x2B, 0x00, 0x01, 0xAA};
    EXPECT_EQ(exchange(shortFrame(0)), expected);
}

TEST_F(Identity, Revision6ReplyCarries17DataBytes) {
    addGateway(0, 6, 1);
    const ParsedReply r = parseReply(exchange(shortFrame(0)));
    ASSERT_TRUE(r.checksumOk);
    ASSERT_EQ(r.data.size(), 17u);
    EXPECT_EQ(r.data[4], 6);  // universal revision
    EXPECT_EQ(r.data[5], 1);  // device revision
}

TEST_F(Identity, LongAddressIsBuiltFromTheIdentityBytes) {
    Device& device = addGateway(0, 7, 2);
    const ParsedReply identity = parseReply(exchange(shortFrame(0)));
    const Bytes address{static_cast<std::uint8_t>(identity.data[1] & 0x3F), identity.data[2],
                        identity.data[9], identity.data[10], identity.data[11]};
    const auto own = longAddressOf(device.state());
    EXPECT_EQ(address, Bytes(own.begin(), own.end()));
    // Command 0 in a long frame answers the same identity.
    const ParsedReply again = ask(device, 0);
    EXPECT_EQ(again.delimiter, 0x86);
    EXPECT_EQ(again.data, identity.data);
}

TEST_F(Identity, MultidropLoopAnswersEachAddressAndNobodyElse) {
    for (std::uint8_t a : {2, 5, 9}) {
        addGateway(a);
    }
    for (std::uint8_t a : {2, 5, 9}) {
        const ParsedReply r = parseReply(exchange(shortFrame(a)));
        ASSERT_TRUE(r.checksumOk) << int{a};
        EXPECT_EQ(r.address, Bytes{a});
        EXPECT_EQ(r.data[11], loop.deviceAt(a)->state().deviceId & 0xFF);
    }
    EXPECT_TRUE(exchange(shortFrame(3)).empty());
    // A long frame reaches only the device whose address it carries.
    const ParsedReply r = ask(*loop.deviceAt(5), 7);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.data, (Bytes{5, 0}));  // poll address 5, loop current off in multidrop
}

TEST_F(Identity, IgnoresBadChecksumsAndShortFramesOtherThanCommandZero) {
    addGateway(0);
    Bytes corrupt = shortFrame(0);
    corrupt.back() ^= 0x01;
    EXPECT_TRUE(exchange(corrupt).empty());
    EXPECT_TRUE(exchange(shortFrame(0, 1)).empty());
}

TEST_F(Identity, LoopRefusesADuplicateAddressOrIdentifierAndASeventeenthDevice) {
    Device& first = addGateway(0);
    DeviceSetup same;
    EXPECT_EQ(loop.addDevice(same), nullptr);
    DeviceSetup twin;
    twin.pollAddress = 1;
    twin.deviceId = first.state().deviceId;
    EXPECT_EQ(loop.addDevice(twin), nullptr);
    for (std::uint8_t a = 1; a < 16; ++a) {
        addGateway(a);
    }
    DeviceSetup extra;
    extra.pollAddress = 20;
    EXPECT_EQ(loop.addDevice(extra), nullptr);
}

TEST_F(Identity, TwoDevicesAnsweringAtOnceGarbleTheReply) {
    addGateway(0);
    Device& second = addGateway(1, 7, 2);
    EXPECT_EQ(ask(second, 6, {0, 1}).code, 0);  // now both answer poll address 0
    const ParsedReply r = parseReply(exchange(shortFrame(0)));
    EXPECT_FALSE(r.found && r.checksumOk);
}

TEST_F(Identity, ConfigurationChangeCounterCountsWrites) {
    Device& device = addGateway(0, 7, 2);
    EXPECT_EQ(ask(device, 19, {0x01, 0x02, 0x03}).code, 0);
    EXPECT_EQ(ask(device, 19, {0x01, 0x02, 0x04}).code, 0);
    const ParsedReply r = ask(device, 0);
    EXPECT_EQ(r.data[14] << 8 | r.data[15], 2);
    EXPECT_EQ(r.status & 0x40, 0x40);  // configuration changed
    EXPECT_EQ(r.status & 0x20, 0);     // the cold start was reported once
}

}  // namespace
}  // namespace kvx::sim::test
