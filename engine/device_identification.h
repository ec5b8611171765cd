#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/comm_status.h"
#include "engine/command_dictionary.h"
#include "engine/link_io.h"
#include "engine/link_layer.h"
#include "engine/variable_store.h"

namespace kvx {

// Engine operations the dispatcher accepts for devices of the block family.
inline constexpr std::int32_t CMD_READ_BLOCK_B = 227;
inline constexpr std::int32_t CMD_READ_BLOCK_A = 228;
inline constexpr std::int32_t CMD_WRITE_BLOCK_VAR = 229;

// Raw-transfer commands of the block family.
inline constexpr std::uint8_t CMD_RAW_READ_BLOCK_B = 215;
inline constexpr std::uint8_t CMD_RAW_READ_BLOCK_A = 216;
inline constexpr std::uint8_t CMD_RAW_WRITE_BLOCK_A = 217;
inline constexpr std::uint8_t CMD_RAW_SUB_MODEL = 220;

// Poll address of a raw transfer that goes to every device and waits for no reply.
inline constexpr std::uint8_t kBroadcastAddress = 255;

// Model texts stored in "D_SUB_MODEL" (12 bytes, zero-padded).
inline constexpr std::string_view kGeneralModelText = "HT-DEV";
inline constexpr std::string_view kFamilyModelText1 = "BLK-DUAL";
inline constexpr std::string_view kFamilyModelText2 = "BLK-MULTI";
inline constexpr std::array<std::string_view, 8> kSubModelTexts = {
    "BLK-BASIC",  "BLK-PLUS",  "BLK-PRO",   "BLK-REMOTE",
    "BLK-FLANGE", "BLK-CLEAN", "BLK-CLEAN", "BLK-HIGH-T",
};
// Codes 8 to 15 name no entry of the table.
inline constexpr std::string_view kUnknownSubModelText = "BLK-OTHER";

// Identification by poll address, and the table-driven raw transfer with the
// block reads and writes built on it.
class DeviceIdentification {
  public:
    static constexpr std::uint32_t kPostCommandDelayMs = 100;
    static constexpr std::uint32_t kRawTransferDelayMs = 20;
    static constexpr std::size_t kBlockChunk = 100;
    static constexpr std::size_t kBlockBReadLength = 36;
    // Frames sent again after busy replies that fail the checksum.
    static constexpr int kMaxBusyRetransmissions = 3;

    DeviceIdentification(LinkIo& io, LinkLayer& link, VariableStore& store,
                         CommandDictionary& dictionary)
        : io_(io), link_(link), store_(store), dictionary_(dictionary) {}

    // Command 0 in a short frame; fills the slot, the identity variables and
    // the derived ones. Returns CommStatus.
    CommStatus Identify(std::int32_t pollAddress);

    // One raw command, lengths from the response-code table. The reply data
    // go to output (as much as fits); *outputLength gets the reply length.
    bool RawTransfer(std::uint8_t pollAddress, std::uint8_t command,
                     std::span<const std::uint8_t> request, std::span<std::uint8_t> output,
                     std::size_t* outputLength = nullptr);

    // Reads output.size() bytes from start on, 100 at a time; stops at the
    // first failure (false).
    bool ReadBlock(std::uint8_t pollAddress, std::uint8_t command, std::size_t start,
                   std::span<std::uint8_t> output);

    // The byte of command 220, or 0xFF when the transfer fails.
    std::uint8_t ReadSubModelCode(std::uint8_t pollAddress);

    CommStatus ReadBlockB(std::uint8_t pollAddress);
    CommStatus ReadBlockA(std::uint8_t pollAddress);
    CommStatus WriteLastBlockVar(std::uint8_t pollAddress);

  private:
    bool IsBusyReply() const;
    void StoreIdentityTexts(std::span<const std::uint8_t> reply);
    void StoreHardwareRevision();
    void StoreSubModel(std::uint8_t pollAddress);
    void DeriveSubModelText();
    void DeriveProbeCount();
    void DeriveStatusBits();

    LinkIo& io_;
    LinkLayer& link_;
    VariableStore& store_;
    CommandDictionary& dictionary_;
};

}  // namespace kvx
