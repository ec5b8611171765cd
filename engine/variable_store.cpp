/*
 * Keeps named variables in a deque with a hashed name index, plus per-poll-address byte images for
 * the block device family and two tables (A and B) that name entries inside those images.
 * DefineVar creates or fills variables, SetVar writes, GetVar reads; for a block-family device
 * GetVar consults valid block entries before named variables, while SetVar checks table A first
 * whatever the family. UnscrambleBlockTables must run before any block lookup can succeed,
 * PrepareBlocks resets the images and entry flags, and MarkBlockAValid or MarkBlockBValid make
 * entries readable. Store stamps values with the link's tick.
 */
#include "engine/variable_store.h"

#include <algorithm>
#include <utility>

#include "engine/scrambled_name.h"

namespace kvx {
namespace {

// Each entry starts invalid, so no block value is readable until a Mark call.
std::vector<BlockEntry> Unscrambled(std::span<const BlockTableRow> rows) {
    std::vector<BlockEntry> entries;
    entries.reserve(rows.size());
    for (const BlockTableRow& row : rows) {
        entries.push_back(BlockEntry{Unscramble(row.name), row.type, row.size, row.offset, false});
    }
    return entries;
}

// Keeps every copy within HartVar::value; 0 or 51 is refused.
bool IsValidSize(std::int32_t size) {
    return size >= 1 && size <= static_cast<std::int32_t>(kVarValueCapacity);
}

}  // namespace

VariableStore::VariableStore(LinkIo& io) : io_(io) {
    // -1 means not yet identified, so IsBlockFamily is false for every address until a type is
    // set.
    expandedTypes_.fill(-1);
}

HartVar* VariableStore::FindVar(std::string_view name) {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

const HartVar* VariableStore::FindVar(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

// Pops only from the back, so the variables that remain keep their addresses and their index
// pointers stay valid.
void VariableStore::DropVariablesFrom(std::size_t count) {
    while (variables_.size() > count) {
        index_.erase(variables_.back().name);
        variables_.pop_back();
    }
}

void VariableStore::Store(HartVar& var, std::span<const std::uint8_t> bytes) {
    // Bytes past the given count keep their old content: two bytes stored into a 4-byte variable
    // leave bytes 2..3 as they were.
    std::copy_n(bytes.begin(), std::min(bytes.size(), var.value.size()), var.value.begin());
    var.timeStamp = io_.tickMs();
    var.valid = true;
}

bool VariableStore::DefineVar(std::string_view name, std::int32_t type, std::int32_t size,
                              std::span<const std::uint8_t> value) {
    if (!IsValidVarName(name) || !IsValidSize(size)) {
        return false;
    }
    const auto count = static_cast<std::size_t>(size);
    HartVar* var = FindVar(name);
    if (var == nullptr) {
        // Appending to a deque moves no existing element, so earlier index pointers remain valid.
        variables_.push_back(HartVar{std::string(name), type, size, {}, 0, false});
        index_.emplace(variables_.back().name, &variables_.back());
        if (!value.empty()) {
            // Longer input is cut to size: 8 bytes with size 4 stores 4.
            Store(variables_.back(), value.first(std::min(count, value.size())));
        }
        return true;
    }
    if (value.empty()) {
        return false;
    }
    Store(*var, value.first(std::min(count, value.size())));
    return true;
}

void VariableStore::BlockTable::Assign(std::vector<BlockEntry> unscrambled) {
    entries = std::move(unscrambled);
    index.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The first of two rows with one name is the one found, as in a walk.
        index.try_emplace(entries[i].name, i);
    }
}

const BlockEntry* VariableStore::BlockTable::Find(std::string_view name) const {
    const auto it = index.find(name);
    return it == index.end() ? nullptr : &entries[it->second];
}

bool VariableStore::GetFromBlock(const BlockTable& table, std::span<const std::uint8_t> image,
                                 std::string_view name, std::span<std::uint8_t> destination) const {
    const BlockEntry* entry = table.Find(name);
    if (entry == nullptr || !entry->valid) {
        return false;
    }
    // Copies exactly the entry's size; a larger destination keeps its tail.
    const auto size = static_cast<std::size_t>(entry->size);
    if (destination.size() < size) {
        return false;
    }
    std::copy_n(image.begin() + entry->offset, size, destination.begin());
    return true;
}

bool VariableStore::GetVar(std::string_view name, std::span<std::uint8_t> destination,
                           std::int64_t maxAgeMs) const {
    // Table A is tried before B, and either shadows a named variable of the same name.
    if (IsBlockFamily(currentDevice_)) {
        if (GetFromBlock(tableA_, blockA_[currentDevice_], name, destination) ||
            GetFromBlock(tableB_, blockB_[currentDevice_], name, destination)) {
            return true;
        }
    }
    const HartVar* var = FindVar(name);
    if (var == nullptr || !var->valid) {
        return false;
    }
    // Age is measured from the last Store: stored at 5000, read at 6500 with maxAgeMs 1000 gives
    // 1500, so false. Block values get no age check.
    if (maxAgeMs > 0 && io_.tickMs() - var->timeStamp > static_cast<std::uint64_t>(maxAgeMs)) {
        return false;
    }
    const auto size = static_cast<std::size_t>(var->size);
    if (destination.size() < size) {
        return false;
    }
    std::copy_n(var->value.begin(), size, destination.begin());
    return true;
}

SetVarResult VariableStore::SetVar(std::string_view name, std::span<const std::uint8_t> source) {
    // Cleared on every call, so it names an entry only when this call wrote into block A.
    lastBlockVarName_.clear();
    // Only table A is writable here; a size mismatch is refused rather than truncated or padded.
    if (const BlockEntry* entry = tableA_.Find(name)) {
        if (source.size() != static_cast<std::size_t>(entry->size)) {
            return SetVarResult::SizeDiffers;
        }
        // The entry's valid flag is left as it was.
        std::copy(source.begin(), source.end(), blockA_[currentDevice_].begin() + entry->offset);
        lastBlockVarName_ = entry->name;
        return SetVarResult::Stored;
    }
    HartVar* var = FindVar(name);
    if (var == nullptr) {
        return SetVarResult::NoSuchVariable;
    }
    if (source.size() != static_cast<std::size_t>(var->size)) {
        return SetVarResult::SizeDiffers;
    }
    Store(*var, source);
    return SetVarResult::Stored;
}

void VariableStore::UnscrambleBlockTables() {
    // Until this runs both indexes are empty and every block Find returns nullptr.
    tableA_.Assign(Unscrambled(BlockTableA()));
    tableB_.Assign(Unscrambled(BlockTableB()));
}

void VariableStore::PrepareBlocks() {
    // Only A images are zeroed; B images keep their bytes, but clearing the flags makes
    // GetFromBlock skip them.
    for (auto& image : blockA_) {
        image.fill(0);
    }
    for (BlockEntry& entry : tableA_.entries) {
        entry.valid = false;
    }
    for (BlockEntry& entry : tableB_.entries) {
        entry.valid = false;
    }
}

void VariableStore::MarkBlockAValid() {
    for (BlockEntry& entry : tableA_.entries) {
        entry.valid = true;
    }
}

void VariableStore::MarkBlockBValid() {
    for (BlockEntry& entry : tableB_.entries) {
        entry.valid = true;
    }
}

const BlockEntry* VariableStore::FindBlockAEntry(std::string_view name) const {
    return tableA_.Find(name);
}

std::span<std::uint8_t, kBlockASize> VariableStore::blockA(std::uint8_t pollAddress) {
    // The modulo maps any address to a slot instead of failing.
    return blockA_[pollAddress % kPollAddressCount];
}

std::span<std::uint8_t, kBlockBSize> VariableStore::blockB(std::uint8_t pollAddress) {
    return blockB_[pollAddress % kPollAddressCount];
}

// An out-of-range address is ignored and the previous device stays current.
void VariableStore::setCurrentDeviceAddress(std::uint8_t pollAddress) {
    if (pollAddress < kPollAddressCount) {
        currentDevice_ = pollAddress;
    }
}

std::int32_t VariableStore::expandedDeviceType(std::uint8_t pollAddress) const {
    return pollAddress < kPollAddressCount ? expandedTypes_[pollAddress] : -1;
}

void VariableStore::setExpandedDeviceType(std::uint8_t pollAddress, std::int32_t type) {
    if (pollAddress < kPollAddressCount) {
        expandedTypes_[pollAddress] = type;
    }
}

}  // namespace kvx
