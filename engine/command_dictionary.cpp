/*
 * Holds HART command definitions, built-in and defined at run time, and moves variable values
 * between the variable store and the link layer's frames. UnscrambleBuiltinTables fills the
 * built-in lists, DefineCommand adds run-time ones and creates their variables, and the Find
 * methods look them up. SendDefinition packs request items from the store with BuildRequest and
 * exchanges them through the link; ParseResponse and ReplyEchoesRequest then read the link's
 * receive buffer from a given data index. Unsigned and float values of 2 to 4 bytes are stored
 * reversed from wire order and turned around on each copy.
 */
#include "engine/command_dictionary.h"

#include <algorithm>

#include "engine/field_codecs.h"

namespace kvx {
namespace {

constexpr std::string_view kDateItem = "D_DAT";
constexpr std::int32_t kWriteTagDescriptorDate = 18;

// A 3-byte unsigned such as an ID is reversed too; single bytes and every other type pass as they
// are.
bool IsWireOrdered(std::int32_t type, std::size_t length) {
    return (type == VAR_UNSIGNED || type == VAR_FLOAT) && length >= 2 && length <= 4;
}

// Stops at the first item whose name comes out empty, which ends a fixed array's listed items.
std::vector<HartItem> DecodeItems(std::span<const BuiltinItem> items) {
    std::vector<HartItem> decoded;
    for (const BuiltinItem& item : items) {
        std::string name = Unscramble(item.name);
        if (name.empty()) {
            break;
        }
        decoded.push_back(HartItem{std::move(name), item.type, item.length});
    }
    return decoded;
}

// Built-in definitions carry no name, so a lookup by a non-empty name never matches one.
HartCommandDef Decode(const BuiltinCommand& command) {
    return HartCommandDef{
        command.number, DecodeItems(command.request), DecodeItems(command.response), {}};
}

// The items up to the first empty name, or false when one is unusable.
bool TakeItems(std::span<const CommandItem> items, std::size_t maxItems,
               std::vector<HartItem>& taken) {
    for (const CommandItem& item : items) {
        if (item.name.empty()) {
            break;
        }
        const bool lengthFits =
            item.length >= 1 && item.length <= static_cast<std::int32_t>(kVarValueCapacity);
        // taken.size() reaches maxItems only when another non-empty item follows a full list, so
        // an overlong list rejects the whole command instead of being cut; each length must fit a
        // variable's value, 1..kVarValueCapacity.
        if (taken.size() == maxItems || !IsValidVarName(item.name) || !lengthFits) {
            return false;
        }
        taken.push_back(HartItem{std::string(item.name), item.type, item.length, item.echo});
    }
    return true;
}

}  // namespace

// Sum of item lengths; e.g. 22 for the main table's command 0.
std::size_t HartCommandDef::ResponseLength() const {
    std::size_t total = 0;
    for (const HartItem& item : response) {
        total += static_cast<std::size_t>(item.length);
    }
    return total;
}

bool CommandDictionary::DefineCommand(std::int32_t number, std::span<const CommandItem> request,
                                      std::span<const CommandItem> response,
                                      std::string_view name) {
    if (number < 0 || number > 255 || name.size() > kMaxCommandNameLength) {
        return false;
    }
    HartCommandDef definition{number, {}, {}, std::string(name)};
    if (!TakeItems(request, kMaxRequestItems, definition.request) ||
        !TakeItems(response, kMaxResponseItems, definition.response)) {
        return false;
    }
    // A variable that already exists keeps its type and length even if this item gives others.
    for (const auto* items : {&definition.request, &definition.response}) {
        for (const HartItem& item : *items) {
            if (!store_.VarExists(item.name)) {
                store_.DefineVar(item.name, item.type, item.length);
            }
        }
    }
    // Duplicates are kept; FindIn returns the first match, so the earliest definition of a number
    // or name wins.
    runtime_.push_back(std::move(definition));
    return true;
}

void CommandDictionary::UnscrambleBuiltinTables() {
    // Clearing first makes a second call replace the list instead of appending a copy.
    main_.clear();
    for (const BuiltinCommand& command : MainBuiltinTable()) {
        if (command.number == kBuiltinTableEnd) {
            break;
        }
        main_.push_back(Decode(command));
    }
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        variants_[i] = Decode(VariantCommand(static_cast<RevisionVariant>(i)));
    }
}

const HartCommandDef* CommandDictionary::FindIn(const std::vector<HartCommandDef>& list,
                                                std::int32_t number, std::string_view name) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const HartCommandDef& def) {
        // A non-empty name matches on name alone, whatever the number.
        return name.empty() ? def.number == number : def.name == name;
    });
    return it == list.end() ? nullptr : &*it;
}

const HartCommandDef* CommandDictionary::FindBuiltin(std::int32_t number) const {
    return FindIn(main_, number, {});
}

const HartCommandDef* CommandDictionary::FindDefinition(std::int32_t number,
                                                        std::string_view name) const {
    // Nothing is found, built-in or not, until at least one command has been defined at run time.
    if (runtime_.empty()) {
        return nullptr;
    }
    // Built-ins are searched first, so a run-time definition sharing a built-in's number is
    // reached only by its name.
    if (const HartCommandDef* builtin = FindIn(main_, number, name)) {
        return builtin;
    }
    return FindIn(runtime_, number, name);
}

void CommandDictionary::RebuildDate() {
    std::array<std::uint8_t, kVarValueCapacity> day{};
    std::array<std::uint8_t, kVarValueCapacity> month{};
    std::array<std::uint8_t, kVarValueCapacity> year{};
    // Without all three parts the date item keeps what it holds.
    if (!store_.GetVar("D_DAY", day) || !store_.GetVar("D_MONTH", month) ||
        !store_.GetVar("D_YEAR", year)) {
        return;
    }
    // The year is two bytes, low byte first, as StoreDateParts writes it: 2024 is stored E8 07 and
    // rebuilt as 0xE8 | 0x07 << 8.
    const HartDate date{day[0], month[0], static_cast<std::uint16_t>(year[0] | (year[1] << 8))};
    store_.SetVar(kDateItem, JoinDate(date));
}

bool CommandDictionary::BuildRequest(const HartCommandDef& definition,
                                     std::span<std::uint8_t> output, std::size_t& count) {
    // Command 18 sends the date item, so it is first rebuilt from the current day, month and year
    // variables.
    if (definition.number == kWriteTagDescriptorDate) {
        RebuildDate();
    }
    count = 0;
    for (const HartItem& item : definition.request) {
        // Every request item's variable must exist and be valid, or nothing is sent.
        const HartVar* var = store_.FindVar(item.name);
        if (var == nullptr || !var->valid) {
            return false;
        }
        // A variable's size is 1..50 by construction; the clamp keeps the copy
        // provably inside its value array.
        const std::size_t size = std::min(static_cast<std::size_t>(var->size), var->value.size());
        // The variable's own size, not the item's length, sets how many bytes go out; count never
        // exceeds output.size(), so the subtraction cannot wrap.
        if (size > output.size() - count) {
            return false;
        }
        const auto field = output.subspan(count, size);
        std::copy_n(var->value.begin(), size, field.begin());
        // Only the copy in the output is turned to wire order; the stored value is untouched.
        if (IsWireOrdered(var->type, size)) {
            ReverseBytes(field);
        }
        count += size;
    }
    return true;
}

void CommandDictionary::StoreDateParts(std::span<const std::uint8_t, 3> wire) {
    const HartDate date = SplitDate(wire);
    const std::array<std::uint8_t, 2> year = {static_cast<std::uint8_t>(date.year & 0xFF),
                                              static_cast<std::uint8_t>(date.year >> 8)};
    store_.DefineVar("D_YEAR", VAR_UNSIGNED, 2, year);
    store_.DefineVar("D_MONTH", VAR_UNSIGNED, 1, std::span(&date.month, 1));
    store_.DefineVar("D_DAY", VAR_UNSIGNED, 1, std::span(&date.day, 1));
}

bool CommandDictionary::ReplyEchoesRequest(const HartCommandDef& definition,
                                           std::size_t firstDataIndex) const {
    const auto reply = link_.receiveBuffer();
    const std::size_t dataEnd = link_.ReplyDataEnd();
    std::size_t cursor = firstDataIndex;
    for (const HartItem& item : definition.response) {
        const auto length = static_cast<std::size_t>(item.length);
        // A reply too short for this item ends the check as a match; only items lying wholly
        // inside the reply's data are compared.
        if (cursor + length > dataEnd) {
            return true;
        }
        if (item.echo) {
            const HartVar* var = store_.FindVar(item.name);
            if (var == nullptr || length > var->value.size()) {
                return false;
            }
            std::array<std::uint8_t, kVarValueCapacity> sent{};
            // Builds the sent bytes the way BuildRequest does, in wire order, and compares them
            // with the reply at the cursor.
            std::copy_n(var->value.begin(), length, sent.begin());
            if (IsWireOrdered(var->type, length)) {
                ReverseBytes(std::span(sent).first(length));
            }
            if (!std::equal(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(length),
                            reply.begin() + static_cast<std::ptrdiff_t>(cursor))) {
                return false;
            }
        }
        cursor += length;
    }
    return true;
}

bool CommandDictionary::ParseResponse(const HartCommandDef& definition,
                                      std::size_t firstDataIndex) {
    const auto reply = link_.receiveBuffer();
    // Items past the reply's data (a shorter reply than the definition, or a
    // busy or error reply with no data at all) keep their values: the bytes
    // there belong to an earlier reply, not to this one.
    const std::size_t dataEnd = link_.ReplyDataEnd();
    std::size_t cursor = firstDataIndex;
    for (const HartItem& item : definition.response) {
        HartVar* var = store_.FindVar(item.name);
        if (var == nullptr) {
            // The lookup comes before the length test, so a missing variable fails the parse even
            // for an item past the reply's data.
            return false;
        }
        const auto length = static_cast<std::size_t>(item.length);
        if (cursor + length > dataEnd) {
            return true;
        }
        const auto bytes = reply.subspan(cursor, length);
        // Zeroing first leaves bytes past the stored length at 0.
        var->value.fill(0);
        store_.Store(*var, bytes);
        if (IsWireOrdered(var->type, length)) {
            ReverseBytes(std::span(var->value).first(length));
        }
        if (item.name == kDateItem) {
            // A stored date item is also split into the day, month and year variables, low year
            // byte first.
            const std::array<std::uint8_t, 3> wire = {var->value[0], var->value[1], var->value[2]};
            StoreDateParts(wire);
        }
        cursor += length;
    }
    return true;
}

CommStatus CommandDictionary::SendDefinition(std::uint8_t pollAddress,
                                             const HartCommandDef& definition) {
    std::array<std::uint8_t, LinkLayer::kMaxRequestData> request{};
    std::size_t count = 0;
    if (!BuildRequest(definition, request, count)) {
        // Setting the link's status too means a caller reading it later sees the same failure as
        // the return value.
        link_.setCommStatus(STATUS_REQUEST_NOT_BUILT);
        return STATUS_REQUEST_NOT_BUILT;
    }
    // ResponseLength gives the link the data byte count a full reply should carry.
    return link_.ExchangeCommand(pollAddress, static_cast<std::uint8_t>(definition.number),
                                 std::span(request).first(count), definition.ResponseLength());
}

}  // namespace kvx
