/*
 * Drives the engine against a simulated block-family device whose handlers serve two byte arrays,
 * memoryA and memoryB, so block reads, the block write and raw identification transfers can be
 * checked byte by byte. SetUp installs the handlers once. Most tests then identify the device
 * before any block command, and some set silentOffset to silence one read. RawRequests reads back
 * the payloads the device received for a command number, and PutInMemoryA plants bytes at a store
 * entry's offset so the next block A read returns them. RawTransferTest reuses this device and
 * calls RawTransfer on the identification object directly.
 */
#include <gtest/gtest.h>

#include "engine/device_identification.h"
#include "tests/engine/engine_fixture.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a 16-bit value low byte first, starting at index at: the bytes {44, 1} give 44 + 1 * 256 =
// 300. at + 1 must lie inside request.
std::size_t Word(std::span<const std::uint8_t> request, std::size_t at) {
    return request[at] | (request[at + 1] << 8);
}

// A device of the block family: its memory images answer the raw reads and
// writes, offset and length low byte first.
class BlockTransferTest : public EngineFixture {
  protected:
    void SetUp() override {
        // The family type is what lets block commands run; BlockOperationsBelongToTheFamilyOnly
        // overwrites it to get the refusal.
        device.identity.deviceType = static_cast<std::uint16_t>(DEVICE_TYPE_BLOCK_FAMILY);
        for (std::size_t i = 0; i < memoryA.size(); ++i) {
            // i * 7 is truncated to a byte, so neighbouring bytes differ and a chunk copied to the
            // wrong offset fails the image comparison.
            memoryA[i] = static_cast<std::uint8_t>(i * 7);
        }
        for (std::size_t i = 0; i < memoryB.size(); ++i) {
            // memoryB[k] is 0x80 + k, so bytes 32..35 are 0xA0..0xA3, the D_BLK_UPTIME the block B
            // test expects.
            memoryB[i] = static_cast<std::uint8_t>(0x80 + i);
        }
        // Command 215 reads memoryB and 216 reads memoryA, both through Read with the request's
        // offset and length.
        device.handlers[215] = [this](std::span<const std::uint8_t> request) {
            return Read(memoryB, request);
        };
        device.handlers[216] = [this](std::span<const std::uint8_t> request) {
            return Read(memoryA, request);
        };
        // Command 217 writes: bytes 0..1 are the offset, 2..3 the length, and the data from byte 4
        // is copied into memoryA, so offset + length must stay within the array. The reply is an
        // empty answer.
        device.handlers[217] = [this](std::span<const std::uint8_t> request) {
            const std::size_t offset = Word(request, 0);
            const std::size_t length = Word(request, 2);
            std::copy_n(request.begin() + 4, length, memoryA.begin() + offset);
            return std::optional<TestDevice::Answer>(TestDevice::Answer{});
        };
        // Command 220 answers with the single byte subModelCode, which identification reads.
        device.answer(220, {subModelCode});
    }

    // Answers a block read with four fixed bytes followed by length bytes of memory from offset; a
    // read at silentOffset gets no answer at all. The image comparison in BlockAIsReadInFiveChunks
    // shows the engine drops the four leading bytes.
    template <std::size_t N>
    std::optional<TestDevice::Answer> Read(const std::array<std::uint8_t, N>& memory,
                                           std::span<const std::uint8_t> request) {
        const std::size_t offset = Word(request, 0);
        const std::size_t length = Word(request, 2);
        if (offset == silentOffset) {
            return std::nullopt;
        }
        Bytes data = {0xDE, 0xAD, 0xBE, 0xEF};
        data.insert(data.end(), memory.begin() + offset, memory.begin() + offset + length);
        return TestDevice::Answer{0, 0, data};
    }

    // Returns, in sending order, every request payload the device received for one command number.
    std::vector<Bytes> RawRequests(std::uint8_t command) const {
        std::vector<Bytes> found;
        for (const auto& [number, data] : device.requests) {
            if (number == command) {
                found.push_back(data);
            }
        }
        return found;
    }

    // Initialises the engine so the store has its entries, then copies bytes into memoryA at the
    // named block A entry's offset. ASSERT_NE only returns from this helper, so the calling test
    // carries on after a failed lookup.
    void PutInMemoryA(std::string_view name, const Bytes& bytes) {
        engine.EnsureInitialised();
        const BlockEntry* entry = engine.store().FindBlockAEntry(name);
        ASSERT_NE(entry, nullptr) << name;
        std::copy(bytes.begin(), bytes.end(), memoryA.begin() + entry->offset);
    }

    std::array<std::uint8_t, kBlockASize> memoryA{};
    std::array<std::uint8_t, kBlockBSize> memoryB{};
    std::uint8_t subModelCode = 3;
    // 0xFFFF is not among the chunk offsets issued, so by default every read is answered.
    std::size_t silentOffset = 0xFFFF;
};

TEST_F(BlockTransferTest, IdentificationReadsTheSubModelCode) {
    struct Case {
        std::uint8_t code;
        std::uint8_t stored;
    };
    // Each case reruns identification (command 0): codes 1 and 6 are stored one lower, as 0 and 5,
    // while code 0 stays 0.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{6, 5}}) {
        device.answer(220, {c.code});
        ASSERT_EQ(engine.ExecuteCommand(0, 0), STATUS_SUCCESS);
        EXPECT_EQ(UintVar("D_SUB_MODEL_UC"), c.stored) << int(c.code);
    }
    // Identification creates D_PROBE_NUM but leaves D_SUB_MODEL empty; the model text is derived
    // only by a block A read.
    EXPECT_TRUE(engine.VarExists("D_PROBE_NUM"));
    EXPECT_TRUE(Var("D_SUB_MODEL").empty());
}

TEST_F(BlockTransferTest, SubModelCodeThatNeverComesIsLeftAt0xFF) {
    // With no handler the device stays silent: identification still succeeds, 220 is sent three
    // times with one error reported per attempt, and the code keeps 0xFF.
    device.handlers.erase(220);
    EXPECT_EQ(engine.ExecuteCommand(0, 0), STATUS_SUCCESS);
    EXPECT_EQ(RawRequests(220).size(), 3u);
    EXPECT_EQ(UintVar("D_SUB_MODEL_UC"), 0xFFu);
    EXPECT_EQ(io.errors().size(), 3u);
}

TEST_F(BlockTransferTest, BlockAIsReadInFiveChunksAndMarkedValid) {
    Identify();
    EXPECT_TRUE(Var("D_BLK_URV").empty());
    ASSERT_EQ(engine.ExecuteCommand(0, CMD_READ_BLOCK_A), STATUS_SUCCESS);
    const std::vector<Bytes> requests = RawRequests(216);
    // Four chunks of 100 bytes and one of 92 cover 492 bytes; offsets 300 and 400 go low byte
    // first as {44, 1} and {144, 1}.
    ASSERT_EQ(requests.size(), 5u);
    const std::vector<Bytes> expected = {
        {0, 0, 100, 0}, {100, 0, 100, 0}, {200, 0, 100, 0}, {44, 1, 100, 0}, {144, 1, 92, 0}};
    EXPECT_EQ(requests, expected);
    const auto image = engine.store().blockA(0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), memoryA.begin()));
    // Values come back exactly as the device keeps them.
    EXPECT_EQ(Var("D_BLK_LRV"), (Bytes{memoryA[4], memoryA[5], memoryA[6], memoryA[7]}));
    EXPECT_EQ(Var("D_BLK_NOTE").size(), 12u);
}

TEST_F(BlockTransferTest, BlockBReadsItsFirst36BytesAndMarksEveryEntry) {
    Identify();
    // Byte 40 lies past the 36 bytes read, so the planted 0x77 must survive the read.
    engine.store().blockB(0)[40] = 0x77;
    ASSERT_EQ(engine.ExecuteCommand(0, CMD_READ_BLOCK_B), STATUS_SUCCESS);
    EXPECT_EQ(RawRequests(215), std::vector<Bytes>{Bytes({0, 0, 36, 0})});
    EXPECT_EQ(Var("D_BLK_PV"), (Bytes{0x80, 0x81, 0x82, 0x83}));
    // Uptime starts at offset 32 of memoryB: 0x80 + 32 = 0xA0.
    EXPECT_EQ(Var("D_BLK_UPTIME"), (Bytes{0xA0, 0xA1, 0xA2, 0xA3}));
    // Beyond the bytes read the entry shows what the image held.
    EXPECT_EQ(Var("D_BLK_MIN_PV"), (Bytes{0x77, 0, 0, 0}));
}

TEST_F(BlockTransferTest, FailedChunkStopsTheReadAndLeavesEntriesInvalid) {
    Identify();
    // The third chunk, at offset 200, gets no reply.
    silentOffset = 200;
    EXPECT_EQ(engine.ExecuteCommand(0, CMD_READ_BLOCK_A), STATUS_NO_REPLY);
    EXPECT_EQ(RawRequests(216).size(), 3u);
    EXPECT_EQ(engine.store().blockA(0)[199], memoryA[199]);
    // Byte 199 came from the second chunk; byte 200 keeps its initial 0 because nothing after the
    // failed chunk is stored.
    EXPECT_EQ(engine.store().blockA(0)[200], 0);
    EXPECT_TRUE(Var("D_BLK_URV").empty());
}

// One derivation row: the sub-model code and P_EXTERN_MODE text planted in block A, and the
// D_SUB_MODEL text and D_PROBE_NUM a read must derive from them.
struct DerivationCase {
    std::uint8_t code;
    std::string externMode;
    std::string subModel;
    std::uint32_t probes;
};

TEST_F(BlockTransferTest, BlockAReadDerivesModelProbesAndStatusBits) {
    // Code 0 with an external mode text takes the model from the first 11 characters of that text,
    // while code 0x21 with the same text still yields BLK-MULTI; codes 5 and 6 both give
    // BLK-CLEAN.
    const std::vector<DerivationCase> cases = {
        {0x02, "", "BLK-PRO", 2},
        {0x00, "EXTERNAL-MODE-1", "EXTERNAL-MO", 1},
        {0x05, "", "BLK-CLEAN", 3},
        {0x06, "", "BLK-CLEAN", 3},
        {0x09, "", "BLK-OTHER", 3},
        {0x10, "", "BLK-DUAL", 1},
        {0x21, "EXTERNAL-MODE-1", "BLK-MULTI", 2},
    };
    Identify();
    for (const DerivationCase& c : cases) {
        SCOPED_TRACE(int(c.code));
        // Each case plants its values in memoryA, so the following block A read derives from them.
        PutInMemoryA("D_SUB_MODEL_UC", {c.code});
        // P_EXTERN_MODE is 16 bytes, zero padded after the text.
        Bytes mode(16, 0);
        std::copy(c.externMode.begin(), c.externMode.end(), mode.begin());
        PutInMemoryA("P_EXTERN_MODE", mode);
        ASSERT_EQ(engine.ExecuteCommand(0, CMD_READ_BLOCK_A), STATUS_SUCCESS);
        EXPECT_EQ(TextVar("D_SUB_MODEL"), c.subModel);
        EXPECT_EQ(UintVar("D_PROBE_NUM"), c.probes);
    }
}

TEST_F(BlockTransferTest, StatusBytesAreSpreadIntoBitVariables) {
    Identify();
    // 0b10100101 has bits 0, 2, 5 and 7 set.
    PutInMemoryA("D_CAL_STATE", {0b10100101});
    PutInMemoryA("D_SELFCHECKH", {0b00010000});
    ASSERT_EQ(engine.ExecuteCommand(0, CMD_READ_BLOCK_A), STATUS_SUCCESS);
    // Indexed by bit number, bit 0 being the least significant.
    const std::array<std::uint32_t, 8> calBits = {1, 0, 1, 0, 0, 1, 0, 1};
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_EQ(UintVar("D_CAL_STATE_B" + std::to_string(bit)), calBits[bit]) << bit;
    }
    // Bit 4 of D_SELFCHECKH is read through the variable D_SELFCHECH_B4, and the other spelling
    // must not exist.
    EXPECT_EQ(UintVar("D_SELFCHECH_B4"), 1u);
    EXPECT_FALSE(engine.VarExists("D_SELFCHECKH_B4"));
    EXPECT_EQ(UintVar("D_SELFCHECKH_B3"), 0u);
    // Bit variables exist for the other status bytes too, here bit 7 of D_SENSOR_STATE and bit 0
    // of D_SELFCHECKL.
    EXPECT_TRUE(engine.VarExists("D_SENSOR_STATE_B7"));
    EXPECT_TRUE(engine.VarExists("D_SELFCHECKL_B0"));
}

TEST_F(BlockTransferTest, BlockWriteSendsTheLastBlockVariable) {
    Identify();
    // FloatStored gives the store's byte order, which the write sends unchanged.
    const std::array<std::uint8_t, 4> damping = FloatStored(2.0f);
    ASSERT_EQ(engine.SetVar("D_BLK_DAMPING", damping), SetVarResult::Stored);
    ASSERT_EQ(engine.ExecuteCommand(0, CMD_WRITE_BLOCK_VAR), STATUS_SUCCESS);
    // Offset 8 and length 4, low byte first, then the four value bytes.
    Bytes expected = {8, 0, 4, 0};
    expected.insert(expected.end(), damping.begin(), damping.end());
    EXPECT_EQ(RawRequests(217), std::vector<Bytes>{expected});
    // The handler for 217 applied the write to memoryA at offset 8.
    EXPECT_TRUE(std::equal(damping.begin(), damping.end(), memoryA.begin() + 8));
}

TEST_F(BlockTransferTest, BlockWriteNeedsTheBlockNameAsTheLastStore) {
    Identify();
    // With no variable stored yet the write is refused.
    EXPECT_EQ(engine.ExecuteCommand(0, CMD_WRITE_BLOCK_VAR), STATUS_NO_BLOCK_NAME);
    ASSERT_EQ(engine.SetVar("D_BLK_DAMPING", FloatStored(2.0f)), SetVarResult::Stored);
    // Storing D_PV after the block variable makes the last store a non-block one, so the write is
    // refused again and nothing goes out.
    ASSERT_EQ(engine.SetVar("D_PV", FloatStored(1.0f)), SetVarResult::Stored);
    EXPECT_EQ(engine.ExecuteCommand(0, CMD_WRITE_BLOCK_VAR), STATUS_NO_BLOCK_NAME);
    EXPECT_TRUE(RawRequests(217).empty());
}

TEST_F(BlockTransferTest, BlockOperationsBelongToTheFamilyOnly) {
    // A device type outside the family; DefineAnyRuntimeCommand lifts the general gate, so only
    // the family check refuses the read.
    device.identity.deviceType = 0xE6A1;
    Identify();
    DefineAnyRuntimeCommand();
    EXPECT_EQ(engine.ExecuteCommand(0, CMD_READ_BLOCK_A), STATUS_NO_DEFINITION);
    EXPECT_TRUE(io.sent().empty());
}

class RawTransferTest : public BlockTransferTest {
  protected:
    DeviceIdentification& raw() { return engine.identification(); }
};

TEST_F(RawTransferTest, BroadcastReturnsAtOnceWithoutReply) {
    Identify();
    std::uint8_t code = 0;
    const std::uint64_t start = io.nowUs();
    // A broadcast sends one frame and returns success without waiting for a reply, after exactly
    // 20,000 us on the virtual clock.
    EXPECT_TRUE(raw().RawTransfer(kBroadcastAddress, 220, {}, std::span(&code, 1)));
    EXPECT_EQ(engine.link().receivedLength(), 0u);
    EXPECT_EQ(io.nowUs() - start, 20'000u);
    ASSERT_EQ(io.sent().size(), 1u);
    const Bytes& frame = io.sent()[0].bytes;
    // Bytes 6..10 of the frame hold the address field, here 0x80 followed by four zeros.
    EXPECT_EQ(Bytes(frame.begin() + 6, frame.begin() + 11), (Bytes{0x80, 0, 0, 0, 0}));
}

TEST_F(RawTransferTest, CommandWithoutRowIsRefusedWithItsText) {
    Identify();
    // The earlier status 16 stays in place after the refusal, and only the command's error text is
    // reported.
    engine.link().setCommStatus(16);
    EXPECT_FALSE(raw().RawTransfer(0, 7, {}, {}));
    EXPECT_EQ(engine.commStatus(), 16);
    EXPECT_EQ(io.errors(), std::vector<std::string>{"试图获取Talvon程序不支持的命令错误代码！"});
    EXPECT_TRUE(io.sent().empty());
}

TEST_F(RawTransferTest, ShortReplyWithCodeZeroFails) {
    Identify();
    // An empty reply to 220, which expects one byte.
    device.answer(220, {});
    // Starting at 99 shows the reported length is reset to 0 on failure.
    std::size_t length = 99;
    std::uint8_t code = 0;
    EXPECT_FALSE(raw().RawTransfer(0, 220, {}, std::span(&code, 1), &length));
    EXPECT_EQ(io.errors(), std::vector<std::string>{"未知错误！"});
    EXPECT_EQ(engine.commStatus(), STATUS_REPLY_INVALID);
    EXPECT_EQ(length, 0u);
}

TEST_F(RawTransferTest, ErrorCodeIsReportedAndReturned) {
    Identify();
    // Response code 5 from the device becomes ExecuteCommand's result, and its text is reported
    // once.
    device.answer(216, {}, 5);
    EXPECT_EQ(engine.ExecuteCommand(0, CMD_READ_BLOCK_A), 5);
    EXPECT_EQ(io.errors(), std::vector<std::string>{"Too Few Data Bytes Received"});
}

TEST_F(RawTransferTest, RequestShorterThanItsRowIsNotSent) {
    Identify();
    // Command 216's row needs four bytes, offset and length, so two bytes cannot build a request.
    const Bytes twoBytes = {0, 0};
    EXPECT_FALSE(raw().RawTransfer(0, 216, twoBytes, {}));
    EXPECT_EQ(engine.commStatus(), STATUS_REQUEST_NOT_BUILT);
    EXPECT_TRUE(io.sent().empty());
}

// A busy reply whose checksum fails: 11 bytes, response code 32.
Bytes BrokenBusyReply(const std::array<std::uint8_t, 5>& address, std::uint8_t command) {
    Bytes reply = LongReply(address, command, STATUS_DEVICE_BUSY, 0, {});
    // XOR with a non-zero constant always changes the last byte, so the checksum can never match.
    reply.back() ^= 0x5A;
    return reply;
}

TEST_F(RawTransferTest, BusyRepliesAreRetriedUpToTheLimit) {
    Identify();
    const auto address = LongAddressOf(device.identity);
    // Every frame gets the broken busy reply, yet the busy code is still recognised.
    io.setResponder([&](std::span<const std::uint8_t>) { return BrokenBusyReply(address, 220); });
    std::uint8_t code = 0;
    EXPECT_FALSE(raw().RawTransfer(0, 220, {}, std::span(&code, 1)));
    // One first send plus kMaxBusyRetransmissions repeats, then the busy status and its error
    // text.
    EXPECT_EQ(io.sent().size(), 1u + DeviceIdentification::kMaxBusyRetransmissions);
    EXPECT_EQ(engine.commStatus(), STATUS_DEVICE_BUSY);
    EXPECT_EQ(io.errors().back(), "从机忙！");
}

TEST_F(RawTransferTest, BusyReplyIsFollowedByTheFrameAgain) {
    Identify();
    const auto address = LongAddressOf(device.identity);
    int replies = 0;
    io.setResponder([&](std::span<const std::uint8_t> frame) {
        // Only the first reply is busy; later frames go to the simulated device.
        return replies++ == 0 ? BrokenBusyReply(address, 220) : device(frame);
    });
    std::uint8_t code = 0;
    EXPECT_TRUE(raw().RawTransfer(0, 220, {}, std::span(&code, 1)));
    EXPECT_EQ(io.sent().size(), 2u);
    // The retry repeats the identical frame.
    EXPECT_EQ(io.sent()[0].bytes, io.sent()[1].bytes);
    EXPECT_EQ(code, subModelCode);
}

}  // namespace
}  // namespace kvx::test
