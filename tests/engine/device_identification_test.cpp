/*
 * Tests identification by command 0 against the fixture's TestDevice. Each test sets the device's
 * identity, poll address, response code or burst flag, then runs ExecuteCommand with command 0. It
 * then checks the slot's long address, the expanded device type in the store, the D_ variables
 * filled from the reply, and what the virtual link sent and reported. Other cases cover
 * out-of-range addresses, a reply that never comes, a nonzero response code and an address that
 * identifies but cannot be used.
 */
#include "engine/device_identification.h"

#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class IdentificationTest : public EngineFixture {};

// One expected outcome per universal revision. The expanded type and device code change at
// revision 7, because IdentityData then sends the high device-type byte where earlier revisions
// send the manufacturer.
struct RevisionCase {
    std::uint8_t revision;
    std::int32_t expandedType;
    std::uint32_t deviceCode;
    bool hasChangeCounter;
    bool hasDistributor;
};

TEST_F(IdentificationTest, IdentifiesEachUniversalRevision) {
    const std::vector<RevisionCase> cases = {
        {5, 0x01, 0xA1, false, false},
        {6, 0x01, 0xA1, true, false},
        {7, 0xE6A1, 0xE6A1, true, true},
    };
    for (const RevisionCase& c : cases) {
        SCOPED_TRACE(int(c.revision));
        // Each case resets the engine and clears the link's records, so no value or error from the
        // previous revision can satisfy this one.
        engine.ResetEngine(true);
        io.clearRecords();
        device.identity.revision = c.revision;
        // The device answers short frames only when the address bits match its poll address, so it
        // must match the address passed to ExecuteCommand.
        device.pollAddress = 5;
        ASSERT_EQ(engine.ExecuteCommand(5, 0), STATUS_SUCCESS);

        // The slot keeps 0xE6 as received, while the frames the link sends carry it as 0x26 with
        // the top two bits cleared.
        EXPECT_EQ(engine.link().slot(5).longAddress,
                  (std::array<std::uint8_t, 5>{0xE6, 0xA1, 0x01, 0x02, 0x03}));
        EXPECT_EQ(engine.store().expandedDeviceType(5), c.expandedType);
        EXPECT_EQ(UintVar("D_HART_REV"), c.revision);
        EXPECT_EQ(UintVar("D_DEV_REV"), 2u);
        EXPECT_EQ(UintVar("D_SW_REV"), 3u);
        EXPECT_EQ(UintVar("D_HW_REV"), 17u);  // 0x8C: revision 17, signalling code 4
        EXPECT_EQ(UintVar("D_MAN_CODE"), 0xE6u);
        EXPECT_EQ(UintVar("D_DEV_CODE"), c.deviceCode);
        EXPECT_EQ(UintVar("D_DEV_ID"), 0x010203u);
        EXPECT_EQ(UintVar("D_POLL_ADDR"), 5u);
        EXPECT_EQ(UintVar("D_BURST_MODE"), 0u);
        // Each address byte becomes two hex digits followed by a space.
        EXPECT_EQ(TextVar("D_LONG_ADDR"), "E6 A1 01 02 03 ");
        EXPECT_EQ(TextVar("D_DEV_ID_S"), "01 02 03 ");
        EXPECT_EQ(TextVar("D_SUB_MODEL"), "HT-DEV");
        // IdentityData appends the change-counter bytes only from revision 6, and the expanded
        // bytes that carry the distributor only from revision 7.
        EXPECT_EQ(!Var("D_CFG_CHANGE_CNT").empty(), c.hasChangeCounter);
        EXPECT_EQ(!Var("D_DISTRIBUTOR").empty(), c.hasDistributor);
        EXPECT_TRUE(io.errors().empty());
    }
}

TEST_F(IdentificationTest, RevisionFiveReplyRunsToTheTimeout) {
    device.identity.revision = 5;
    const std::uint64_t start = io.nowUs();
    ASSERT_EQ(engine.ExecuteCommand(0, 0), STATUS_SUCCESS);
    // 112 ms transmit wait, 11 x 29 + 256 ms of reception, 100 ms after it.
    EXPECT_GT(io.nowUs() - start, (112u + 575u + 100u) * 1000u);
    // A revision 5 reply is 19 bytes: delimiter, address, command and count (4), response code and
    // status (2), 12 identity bytes and the checksum. The 29 in the timeout is the revision 7
    // length, 19 + 5 + 5, so reception never sees the expected length arrive.
    EXPECT_EQ(engine.link().receivedLength(), 19u);
}

TEST_F(IdentificationTest, LongAddressTextShowsEachByteInHex) {
    device.identity.revision = 6;
    device.identity.manufacturer = 0x26;
    device.identity.deviceType = 0x0B;
    ASSERT_EQ(engine.ExecuteCommand(0, 0), STATUS_SUCCESS);
    EXPECT_EQ(TextVar("D_LONG_ADDR"), "26 0B 01 02 03 ");
    // The variable holds 20 bytes, while the text is 15 characters; TextVar cuts it at the first
    // zero byte.
    EXPECT_EQ(Var("D_LONG_ADDR").size(), 20u);
    EXPECT_EQ(engine.store().expandedDeviceType(0), 0x0B);
}

// Valid addresses are 0 to 15. A refused call neither sends a frame nor clears an existing slot.
TEST_F(IdentificationTest, AddressSixteenIsRefusedWithoutSending) {
    engine.link().slot(0).longAddress = {1, 2, 3, 4, 5};
    EXPECT_EQ(engine.ExecuteCommand(16, 0), STATUS_ADDRESS_OUT_OF_RANGE);
    EXPECT_EQ(engine.ExecuteCommand(-1, 0), STATUS_ADDRESS_OUT_OF_RANGE);
    EXPECT_TRUE(io.sent().empty());
    EXPECT_TRUE(engine.link().slot(0).IsIdentified());
}

TEST_F(IdentificationTest, NoReplyLeavesTheSlotEmpty) {
    Identify();
    // Defining a runtime command first makes the later refusal come from the empty slot, not from
    // a missing definition.
    DefineAnyRuntimeCommand();
    device.pollAddress = 9;  // nobody answers at address 0 any more
    EXPECT_EQ(engine.ExecuteCommand(0, 0), STATUS_NO_REPLY);
    EXPECT_EQ(io.errors(), std::vector<std::string>{"从机没有响应！"});
    EXPECT_FALSE(engine.link().slot(0).IsIdentified());
    EXPECT_EQ(engine.store().expandedDeviceType(0), 0xE6A1);  // kept from before
    io.clearRecords();
    // Once the slot is empty, any other command is refused before anything is sent.
    EXPECT_EQ(engine.ExecuteCommand(0, 1), STATUS_NOT_IDENTIFIED);
    EXPECT_TRUE(io.sent().empty());
}

TEST_F(IdentificationTest, ResponseCodeIsReturnedWithEverythingFilledIn) {
    // The device puts this code in the reply's response-code byte. The engine returns it, yet
    // still records the slot and the variables.
    device.identityCode = 16;
    EXPECT_EQ(engine.ExecuteCommand(0, 0), 16);
    EXPECT_TRUE(engine.link().slot(0).IsIdentified());
    EXPECT_EQ(UintVar("D_HART_REV"), 7u);
    EXPECT_EQ(TextVar("D_SUB_MODEL"), "HT-DEV");
}

// Identification succeeds, but the next command is refused with nothing sent and the virtual clock
// unchanged, so not even the transmit wait ran.
TEST_F(IdentificationTest, AllZeroAddressAnswersButCannotBeReached) {
    device.identity.deviceType = 0xE600;
    device.identity.deviceId = {0, 0, 0};
    EXPECT_EQ(engine.ExecuteCommand(0, 0), STATUS_SUCCESS);
    DefineAnyRuntimeCommand();
    io.clearRecords();
    const std::uint64_t start = io.nowUs();
    EXPECT_EQ(engine.ExecuteCommand(0, 1), STATUS_NOT_IDENTIFIED);
    EXPECT_TRUE(io.sent().empty());
    EXPECT_EQ(io.nowUs(), start);
}

TEST_F(IdentificationTest, BurstReplyIsRecorded) {
    // With burst set, the device replies with the short burst delimiter instead of the short reply
    // delimiter.
    device.burst = true;
    ASSERT_EQ(engine.ExecuteCommand(0, 0), STATUS_SUCCESS);
    EXPECT_EQ(UintVar("D_BURST_MODE"), 1u);
}

}  // namespace
}  // namespace kvx::test
