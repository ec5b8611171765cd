#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/block_tables.h"
#include "engine/comm_status.h"
#include "engine/link_io.h"

namespace kvx {

// Content codes of a variable. Only 2 and 3 change what the engine does: their
// 2- to 4-byte values travel most significant byte first and are stored least
// significant first.
enum VarType : std::int32_t {
    VAR_UNSIGNED = 2,
    VAR_FLOAT = 3,
    VAR_ENUM = 4,
    VAR_DATE = 5,
    VAR_BYTES = 6,
    VAR_PACKED_ASCII = 7,
};

inline constexpr std::size_t kMaxVarNameLength = 19;
inline constexpr std::size_t kVarValueCapacity = 50;

// True for a name a variable can carry: 1 to 19 characters.
inline constexpr bool IsValidVarName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxVarNameLength;
}

struct HartVar {
    std::string name;
    std::int32_t type = 0;
    std::int32_t size = 0;  // value bytes in use, 1..50
    std::array<std::uint8_t, kVarValueCapacity> value{};
    std::uint64_t timeStamp = 0;  // tickMs of the last store
    bool valid = false;           // a value has been stored
};

enum class SetVarResult : std::uint8_t {
    Stored = 0,
    NoSuchVariable = 1,
    SizeDiffers = 2,
};

// A block table row with its name in plain text.
struct BlockEntry {
    std::string name;
    std::int32_t type = 0;
    std::int32_t size = 0;
    std::int32_t offset = 0;
    bool valid = false;
};

// Named variables in creation order, plus the memory images of the block
// device family and the tables that name their contents. Lookups go by name,
// case-sensitive, through an index: every parameter read and every reply
// parsed looks up several of some 240 names.
class VariableStore {
  public:
    explicit VariableStore(LinkIo& io);
    // The index points into this store's own variables.
    VariableStore(const VariableStore&) = delete;
    VariableStore& operator=(const VariableStore&) = delete;

    // Creates the variable when the name is new (true). An existing one keeps
    // its type and size; with value bytes, size bytes of them are stored
    // (true); without, nothing changes (false). Refuses (false) a name of more
    // than 19 characters and a size outside 1..50.
    bool DefineVar(std::string_view name, std::int32_t type, std::int32_t size,
                   std::span<const std::uint8_t> value = {});

    // Copies the value when one is stored, no older than maxAgeMs (0 or below:
    // any age) and destination can hold it. For a device of the block family,
    // valid block entries of the current device come first.
    bool GetVar(std::string_view name, std::span<std::uint8_t> destination,
                std::int64_t maxAgeMs = -1) const;

    // Stores source into the variable, or into the current device's block A
    // image when the name is a block A entry (recording it for the block write).
    SetVarResult SetVar(std::string_view name, std::span<const std::uint8_t> source);

    bool VarExists(std::string_view name) const { return FindVar(name) != nullptr; }

    HartVar* FindVar(std::string_view name);
    const HartVar* FindVar(std::string_view name) const;
    // Creation order; a deque, so a variable stays in place while others are added.
    const std::deque<HartVar>& variables() const { return variables_; }
    void ClearVariables() {
        variables_.clear();
        index_.clear();
    }
    // Removes the variables created after the first `count`: the store as it
    // was when it held that many.
    void DropVariablesFrom(std::size_t count);

    // Copies, stamps and marks valid.
    void Store(HartVar& var, std::span<const std::uint8_t> bytes);

    // Block family state.
    void UnscrambleBlockTables();
    void PrepareBlocks();  // zero every block A image, clear every valid flag
    void MarkBlockAValid();
    void MarkBlockBValid();
    const BlockEntry* FindBlockAEntry(std::string_view name) const;
    const std::vector<BlockEntry>& blockTableA() const { return tableA_.entries; }
    const std::vector<BlockEntry>& blockTableB() const { return tableB_.entries; }
    std::span<std::uint8_t, kBlockASize> blockA(std::uint8_t pollAddress);
    std::span<std::uint8_t, kBlockBSize> blockB(std::uint8_t pollAddress);

    std::uint8_t currentDeviceAddress() const { return currentDevice_; }
    void setCurrentDeviceAddress(std::uint8_t pollAddress);
    const std::string& lastBlockVarName() const { return lastBlockVarName_; }

    // -1 until identification of the address gets a valid reply.
    std::int32_t expandedDeviceType(std::uint8_t pollAddress) const;
    void setExpandedDeviceType(std::uint8_t pollAddress, std::int32_t type);
    bool IsBlockFamily(std::uint8_t pollAddress) const {
        return expandedDeviceType(pollAddress) == DEVICE_TYPE_BLOCK_FAMILY;
    }

  private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>{}(name);
        }
    };
    template <typename Value>
    using NameIndex = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

    // A block table with its names indexed: every SetVar asks whether its
    // name is a block A entry.
    struct BlockTable {
        std::vector<BlockEntry> entries;
        NameIndex<std::size_t> index;

        void Assign(std::vector<BlockEntry> unscrambled);
        const BlockEntry* Find(std::string_view name) const;
    };

    bool GetFromBlock(const BlockTable& table, std::span<const std::uint8_t> image,
                      std::string_view name, std::span<std::uint8_t> destination) const;

    LinkIo& io_;
    std::deque<HartVar> variables_;
    // Name to variable; the deque keeps each in place while others are added.
    // Hashed: every staged value and every parsed reply looks names up.
    NameIndex<HartVar*> index_;
    BlockTable tableA_;
    BlockTable tableB_;
    std::array<std::array<std::uint8_t, kBlockASize>, kPollAddressCount> blockA_{};
    std::array<std::array<std::uint8_t, kBlockBSize>, kPollAddressCount> blockB_{};
    std::array<std::int32_t, kPollAddressCount> expandedTypes_{};
    std::uint8_t currentDevice_ = 0;
    std::string lastBlockVarName_;
};

}  // namespace kvx
