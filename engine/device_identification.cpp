/*
 * Identifies devices by poll address and runs the block family's table-driven raw transfers.
 * Identify sends command 0 in a short frame and records the long address, device code and status,
 * expanded type and hex texts. It then parses the reply with the layout for the device's universal
 * revision and, for the block family, reads the sub-model code. RawTransfer takes request and
 * reply lengths from the response-code table row and retries busy replies. ReadBlock splits reads
 * into offset/length requests of kBlockChunk bytes. ReadBlockA derives its variables from
 * "D_SUB_MODEL_UC", which StoreSubModel defines during Identify, so identification must come
 * first.
 */
#include "engine/device_identification.h"

#include <algorithm>
#include <string>

#include "engine/response_codes.h"

namespace kvx {
namespace {

// Positions in a short-address reply to command 0.
constexpr std::size_t kIdResponseCode = 4;
constexpr std::size_t kIdDeviceStatus = 5;
constexpr std::size_t kIdFirstData = 6;
constexpr std::size_t kIdTypeHigh = 7;
constexpr std::size_t kIdTypeLow = 8;
constexpr std::size_t kIdUniversalRevision = 10;
constexpr std::size_t kIdDeviceId = 15;

// Positions in a long-address reply.
constexpr std::size_t kReplyCode = 8;
constexpr std::size_t kReplyDeviceStatus = 9;
constexpr std::size_t kReplyData = 10;
// A variable-length raw reply starts with 4 bytes the engine skips.
constexpr std::size_t kVariableReplySkip = 4;
// A reply with no data is exactly this long, because data start at kReplyData; IsBusyReply relies
// on that.
constexpr std::size_t kReplyFrameOverhead = 11;

constexpr std::array<std::uint8_t, 5> kBroadcast = {0x80, 0x00, 0x00, 0x00, 0x00};
// Attempts continue only while the code read is still 0xFF.
constexpr int kSubModelAttempts = 3;
constexpr std::size_t kSubModelSize = 12;

// "26 0B 01 " for the bytes 0x26, 0x0B, 0x01, zero-padded to the 20 bytes of
// the variable.
std::array<std::uint8_t, 20> HexText(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::array<std::uint8_t, 20> text{};
    std::size_t at = 0;
    for (std::uint8_t b : bytes) {
        text[at++] = static_cast<std::uint8_t>(kDigits[b >> 4]);
        text[at++] = static_cast<std::uint8_t>(kDigits[b & 0x0F]);
        text[at++] = ' ';
    }
    return text;
}

// Every model text leaves room for the terminating zero.
consteval bool ModelTextsFit() {
    bool fit =
        kGeneralModelText.size() < kSubModelSize && kFamilyModelText1.size() < kSubModelSize &&
        kFamilyModelText2.size() < kSubModelSize && kUnknownSubModelText.size() < kSubModelSize;
    for (std::string_view text : kSubModelTexts) {
        fit = fit && text.size() < kSubModelSize;
    }
    return fit;
}
static_assert(ModelTextsFit());

std::array<std::uint8_t, kSubModelSize> ModelText(std::string_view text) {
    std::array<std::uint8_t, kSubModelSize> bytes{};
    // Copying at most kSubModelSize - 1 bytes keeps the last byte zero.
    std::copy_n(text.begin(), std::min(text.size(), kSubModelSize - 1), bytes.begin());
    return bytes;
}

// Both values go low byte first: offset 300, length 100 gives {0x2C, 0x01, 0x64, 0x00}.
std::array<std::uint8_t, 4> OffsetAndLength(std::size_t offset, std::size_t length) {
    return {static_cast<std::uint8_t>(offset & 0xFF), static_cast<std::uint8_t>(offset >> 8),
            static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
}

}  // namespace

CommStatus DeviceIdentification::Identify(std::int32_t pollAddress) {
    if (!IsPollAddress(pollAddress)) {
        // The link's status is set too, so callers that read it see the same code.
        link_.setCommStatus(STATUS_ADDRESS_OUT_OF_RANGE);
        return STATUS_ADDRESS_OUT_OF_RANGE;
    }
    const auto address = static_cast<std::uint8_t>(pollAddress);
    // The slot is reset before the exchange, so a failed identification leaves it as a default
    // DeviceSlot.
    link_.slot(address) = DeviceSlot{};
    if (!link_.ExchangeShortFrame(address)) {
        return link_.commStatus();
    }
    const auto reply = link_.receiveBuffer();
    link_.setDeviceCode(reply[kIdResponseCode]);
    link_.setDeviceStatus(reply[kIdDeviceStatus]);
    link_.slot(address).longAddress = {reply[kIdTypeHigh], reply[kIdTypeLow], reply[kIdDeviceId],
                                       reply[kIdDeviceId + 1], reply[kIdDeviceId + 2]};
    const std::uint8_t revision = reply[kIdUniversalRevision];
    // Before revision 7 the identity carries a one-byte device type: its low
    // four bits never make up the block family's expanded type.
    store_.setExpandedDeviceType(address, revision >= 7
                                              ? reply[kIdTypeHigh] * 256 + reply[kIdTypeLow]
                                              : reply[kIdTypeLow] & 0x0F);
    StoreIdentityTexts(reply);

    io_.delayMs(kPostCommandDelayMs);
    store_.setCurrentDeviceAddress(address);
    // Below 6 and exactly 6 take the revision variants, while 7 and up take built-in command 0;
    // with no built-in definition the parse is skipped.
    const HartCommandDef* layout =
        revision < 6    ? &dictionary_.variant(RevisionVariant::IdentityRev5)
        : revision == 6 ? &dictionary_.variant(RevisionVariant::IdentityRev6)
                        : dictionary_.FindBuiltin(0);
    if (layout != nullptr) {
        dictionary_.ParseResponse(*layout, kIdFirstData);
    }
    // Runs after the parse, which is what fills "D_HW_REV".
    StoreHardwareRevision();
    const std::uint8_t burst = link_.burstFlag() ? 1 : 0;
    store_.DefineVar("D_BURST_MODE", VAR_UNSIGNED, 1, std::span(&burst, 1));
    store_.SetVar("D_POLL_ADDR", std::span(&address, 1));

    // The status is the identification's, whatever the sub-model read does.
    const CommStatus status = link_.commStatus();
    const std::uint8_t deviceStatus = link_.deviceStatus();
    StoreSubModel(address);
    link_.setDeviceCode(status);
    link_.setDeviceStatus(deviceStatus);
    return status;
}

void DeviceIdentification::StoreIdentityTexts(std::span<const std::uint8_t> reply) {
    const std::array<std::uint8_t, 5> longAddress = {reply[kIdTypeHigh], reply[kIdTypeLow],
                                                     reply[kIdDeviceId], reply[kIdDeviceId + 1],
                                                     reply[kIdDeviceId + 2]};
    store_.DefineVar("D_LONG_ADDR", VAR_BYTES, 20);
    store_.SetVar("D_LONG_ADDR", HexText(longAddress));
    store_.DefineVar("D_DEV_ID_S", VAR_BYTES, 20);
    store_.SetVar("D_DEV_ID_S", HexText(reply.subspan(kIdDeviceId, 3)));
}

void DeviceIdentification::StoreHardwareRevision() {
    std::array<std::uint8_t, kVarValueCapacity> value{};
    if (!store_.GetVar("D_HW_REV", value)) {
        return;
    }
    // The low three bits are the physical signalling code.
    const auto revision = static_cast<std::uint8_t>(value[0] / 8);
    store_.SetVar("D_HW_REV", std::span(&revision, 1));
}

void DeviceIdentification::StoreSubModel(std::uint8_t pollAddress) {
    if (!store_.IsBlockFamily(pollAddress)) {
        // Devices outside the block family get the general text and no "D_SUB_MODEL_UC".
        store_.DefineVar("D_SUB_MODEL", VAR_BYTES, kSubModelSize, ModelText(kGeneralModelText));
        return;
    }
    std::uint8_t code = 0xFF;
    for (int attempt = 0; attempt < kSubModelAttempts && code == 0xFF; ++attempt) {
        code = ReadSubModelCode(pollAddress);
    }
    // Valid nonzero codes are lowered by one, so 0x11 becomes 0x10; 0 and the failure value 0xFF
    // stay as they are.
    if (code != 0 && code != 0xFF) {
        --code;
    }
    store_.DefineVar("D_SUB_MODEL_UC", VAR_UNSIGNED, 1, std::span(&code, 1));
    // Defined without a value; DeriveProbeCount sets it after block A is read.
    store_.DefineVar("D_PROBE_NUM", VAR_UNSIGNED, 1);
}

bool DeviceIdentification::IsBusyReply() const {
    // A busy answer carries no data, so it is exactly the frame overhead long.
    return link_.receivedLength() == kReplyFrameOverhead &&
           link_.receiveBuffer()[kReplyCode] == STATUS_DEVICE_BUSY;
}

bool DeviceIdentification::RawTransfer(std::uint8_t pollAddress, std::uint8_t command,
                                       std::span<const std::uint8_t> request,
                                       std::span<std::uint8_t> output, std::size_t* outputLength) {
    // The delay comes first, so even rejected transfers wait.
    io_.delayMs(kRawTransferDelayMs);
    const bool broadcast = pollAddress == kBroadcastAddress;
    // The broadcast address passes although it lies beyond the slot range.
    if (!broadcast && pollAddress >= kPollAddressCount) {
        link_.setCommStatus(STATUS_NOT_IDENTIFIED);
        return false;
    }
    const ResponseCodeRow* row = LookupTransferRow(command);
    // Without a table row, an error is reported and the link's status is left as it was.
    if (row == nullptr) {
        io_.reportError(std::string(EngineText(EngineMessage::CommandNotInTable)));
        return false;
    }

    const bool fixedRequest = row->requestLength != kVariableLength;
    const bool variableReply = row->responseLength == kVariableLength;
    // A variable request names its data length in its third byte.
    const std::size_t namedLength = request.size() > 2 ? request[2] : 0;
    std::size_t count = static_cast<std::size_t>(row->requestLength);
    if (variableReply) {
        count = fixedRequest ? 4 : namedLength + 4;
    } else if (!fixedRequest) {
        count = namedLength + 4;
    }
    std::size_t expected = static_cast<std::size_t>(row->responseLength);
    // A variable reply after a fixed request expects namedLength plus the skipped 4 bytes:
    // request[2] = 100 gives 104, so the receive waits for 115 bytes. After a variable request it
    // expects 0.
    if (variableReply) {
        expected = fixedRequest ? namedLength + kVariableReplySkip : 0;
    }
    // Never read past the caller's request, never ask for a reply the
    // receive buffer cannot hold.
    if (count > request.size() || expected + kReplyFrameOverhead > LinkLayer::kBufferSize) {
        link_.setCommStatus(STATUS_REQUEST_NOT_BUILT);
        return false;
    }
    const std::size_t frameLength = link_.BuildLongFrame(
        broadcast ? kBroadcast : link_.MasterAddressOf(pollAddress), command, request.first(count));
    if (frameLength == 0) {
        link_.setCommStatus(STATUS_REQUEST_NOT_BUILT);
        return false;
    }
    // Statuses are reset before sending, so a broadcast returns with success and device status 0.
    link_.setCommStatus(STATUS_SUCCESS);
    link_.setDeviceStatus(0);
    if (outputLength != nullptr) {
        *outputLength = 0;
    }
    link_.SendFrame(frameLength);
    if (broadcast) {
        // A broadcast waits for no reply, so no stale length is left behind.
        link_.clearReceivedLength();
        return true;
    }

    // Only busy replies are retried. sentAgain counts resends, so after three resends, four frames
    // in all, the fourth busy reply ends in STATUS_DEVICE_BUSY.
    for (int sentAgain = 0; !link_.ReceiveFrame(expected + kReplyFrameOverhead); ++sentAgain) {
        if (!IsBusyReply()) {
            return false;
        }
        if (sentAgain == kMaxBusyRetransmissions) {
            link_.setCommStatus(STATUS_DEVICE_BUSY);
            io_.reportError(std::string(EngineText(EngineMessage::Busy)));
            return false;
        }
        link_.SendFrame(frameLength);
    }

    const auto reply = link_.receiveBuffer();
    const std::uint8_t code = reply[kReplyCode];
    link_.setDeviceCode(code);
    link_.setDeviceStatus(reply[kReplyDeviceStatus]);
    const ResponseText meaning = ResponseCodeText(command, code);
    const bool complete = link_.receivedLength() >= expected + kReplyFrameOverhead;
    // Success needs a complete reply and a code of 0 or one the table marks as a warning.
    if (!complete || (code != 0 && !meaning.warning)) {
        io_.reportError(std::string(meaning.text));
        // A short reply is a failure even when the device said success.
        if (code == STATUS_SUCCESS) {
            link_.setCommStatus(STATUS_REPLY_INVALID);
        }
        return false;
    }

    std::span<const std::uint8_t> data = reply.subspan(kReplyData, expected);
    // The first 4 data bytes are dropped: an expected 104 leaves 100 bytes. With 4 or fewer,
    // nothing is copied.
    if (variableReply) {
        data = expected > kVariableReplySkip ? data.subspan(kVariableReplySkip)
                                             : std::span<const std::uint8_t>{};
    }
    // Data beyond output are dropped; writes pass an empty output and copy nothing.
    std::copy_n(data.begin(), std::min(data.size(), output.size()), output.begin());
    // The length reported is expected, including any skipped bytes, not the count copied.
    if (outputLength != nullptr) {
        *outputLength = expected;
    }
    return true;
}

bool DeviceIdentification::ReadBlock(std::uint8_t pollAddress, std::uint8_t command,
                                     std::size_t start, std::span<std::uint8_t> output) {
    // 250 bytes from start 0 go as three requests: 100 at 0, 100 at 100 and 50 at 200.
    for (std::size_t done = 0; done < output.size();) {
        const std::size_t chunk = std::min(kBlockChunk, output.size() - done);
        const auto request = OffsetAndLength(start + done, chunk);
        if (!RawTransfer(pollAddress, command, request, output.subspan(done, chunk))) {
            return false;
        }
        done += chunk;
    }
    return true;
}

std::uint8_t DeviceIdentification::ReadSubModelCode(std::uint8_t pollAddress) {
    std::uint8_t code = 0xFF;
    // If the reply succeeds but carries no data byte, code keeps its 0xFF.
    if (!RawTransfer(pollAddress, CMD_RAW_SUB_MODEL, {}, std::span(&code, 1))) {
        return 0xFF;
    }
    return code;
}

CommStatus DeviceIdentification::ReadBlockB(std::uint8_t pollAddress) {
    store_.setCurrentDeviceAddress(pollAddress);
    // Only the first kBlockBReadLength (36) bytes of the device's block B buffer are read.
    const bool read = ReadBlock(pollAddress, CMD_RAW_READ_BLOCK_B, 0,
                                store_.blockB(pollAddress).first(kBlockBReadLength));
    // Block B counts as valid only when the read succeeded and the link status is exactly success.
    if (read && link_.commStatus() == STATUS_SUCCESS) {
        store_.MarkBlockBValid();
    }
    return link_.commStatus();
}

CommStatus DeviceIdentification::ReadBlockA(std::uint8_t pollAddress) {
    const bool read = ReadBlock(pollAddress, CMD_RAW_READ_BLOCK_A, 0, store_.blockA(pollAddress));
    if (!read || link_.commStatus() != STATUS_SUCCESS) {
        return link_.commStatus();
    }
    store_.MarkBlockAValid();
    // Defined without a value before DeriveSubModelText fills it.
    store_.DefineVar("D_SUB_MODEL", VAR_BYTES, kSubModelSize);
    DeriveSubModelText();
    DeriveProbeCount();
    DeriveStatusBits();
    return link_.commStatus();
}

CommStatus DeviceIdentification::WriteLastBlockVar(std::uint8_t pollAddress) {
    const std::string& name = store_.lastBlockVarName();
    if (name.empty()) {
        return STATUS_NO_BLOCK_NAME;
    }
    const BlockEntry* entry = store_.FindBlockAEntry(name);
    if (entry == nullptr) {
        return STATUS_BLOCK_NAME_UNKNOWN;
    }
    const auto offset = static_cast<std::size_t>(entry->offset);
    const auto size = static_cast<std::size_t>(entry->size);
    // The request is the 4-byte offset/length header, followed by the entry's bytes from the
    // device's block A buffer at that offset.
    std::array<std::uint8_t, 4 + kVarValueCapacity> request{};
    const auto header = OffsetAndLength(offset, size);
    std::copy(header.begin(), header.end(), request.begin());
    const auto bytes = store_.blockA(pollAddress).subspan(offset, size);
    std::copy(bytes.begin(), bytes.end(), request.begin() + header.size());
    // The transfer's result is not used; the caller gets the link's status.
    RawTransfer(pollAddress, CMD_RAW_WRITE_BLOCK_A, std::span(request).first(header.size() + size),
                {});
    return link_.commStatus();
}

void DeviceIdentification::DeriveSubModelText() {
    std::array<std::uint8_t, kVarValueCapacity> value{};
    // Nothing is derived when the code is missing or 0xFF, the failed-read value.
    if (!store_.GetVar("D_SUB_MODEL_UC", value) || value[0] == 0xFF) {
        return;
    }
    const std::uint8_t code = value[0];
    std::array<std::uint8_t, kSubModelSize> text{};
    // A set high nibble picks a family text: 0x10 gives kFamilyModelText1, and 0x20 gives
    // kFamilyModelText2.
    if ((code & 0xF0) != 0) {
        text = ModelText(code == 0x10 ? kFamilyModelText1 : kFamilyModelText2);
    } else if (std::array<std::uint8_t, kVarValueCapacity> mode{};
               store_.GetVar("P_EXTERN_MODE", mode) && mode[0] != 0) {
        // A nonzero first byte of "P_EXTERN_MODE" supplies 11 bytes of text, leaving the last byte
        // zero.
        std::copy_n(mode.begin(), kSubModelSize - 1, text.begin());
    } else {
        text =
            ModelText(code < kSubModelTexts.size() ? kSubModelTexts[code] : kUnknownSubModelText);
    }
    store_.SetVar("D_SUB_MODEL", text);
}

void DeviceIdentification::DeriveProbeCount() {
    std::array<std::uint8_t, kVarValueCapacity> value{};
    if (!store_.GetVar("D_SUB_MODEL_UC", value)) {
        return;
    }
    const int kind = value[0] & 0x0F;
    // The low nibble sets the count: 0 gives 1 probe, 1 or 2 give 2 probes, and 3 to 15 give 3. So
    // 0x12 gives 2, and 0xFF, unchecked here, gives 3.
    const std::uint8_t probes = kind == 0 ? 1 : kind <= 2 ? 2 : 3;
    store_.DefineVar("D_PROBE_NUM", VAR_UNSIGNED, 1, std::span(&probes, 1));
}

void DeviceIdentification::DeriveStatusBits() {
    constexpr std::array<std::string_view, 4> kStatusBytes = {"D_CAL_STATE", "D_SENSOR_STATE",
                                                              "D_SELFCHECKL", "D_SELFCHECKH"};
    for (std::string_view statusName : kStatusBytes) {
        std::array<std::uint8_t, kVarValueCapacity> value{};
        // An unreadable status byte leaves its bit variables as they were.
        if (!store_.GetVar(statusName, value)) {
            continue;
        }
        for (int bit = 0; bit < 8; ++bit) {
            // One variable per bit, named after the status byte: a "D_CAL_STATE" value of 0x05
            // sets "D_CAL_STATE_B0" and "_B2" to 1 and the other six to 0.
            std::string name = std::string(statusName) + "_B" + std::to_string(bit);
            if (name == "D_SELFCHECKH_B4") {
                name = "D_SELFCHECH_B4";  // the name the device's tools know it by
            }
            const auto set = static_cast<std::uint8_t>((value[0] >> bit) & 1);
            store_.DefineVar(name, VAR_UNSIGNED, 1, std::span(&set, 1));
        }
    }
}

}  // namespace kvx
