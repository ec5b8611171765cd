#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_commands.h"
#include "engine/comm_status.h"
#include "engine/link_layer.h"
#include "engine/variable_store.h"

namespace kvx {

// One request or response item as callers define it: the variable's name,
// type code and length on the wire. An item with an empty name ends a list,
// so zero-filled arrays work as well as exact ones.
// A response item marked `echo` carries back what the request carried in
// the variable of the same name (the index a request is about): a reply
// holding anything else there answers another request.
struct CommandItem {
    std::string_view name;
    std::int32_t type = 0;
    std::int32_t length = 0;
    bool echo = false;
};

struct HartItem {
    std::string name;
    std::int32_t type = 0;
    std::int32_t length = 0;
    bool echo = false;
};

// A HART command by the variables that make up its request and response, in
// wire order. Built-in commands have no name.
struct HartCommandDef {
    std::int32_t number = 0;
    std::vector<HartItem> request;
    std::vector<HartItem> response;
    std::string name;

    // Response data bytes the definition expects.
    std::size_t ResponseLength() const;
};

// The built-in command tables and the commands defined at run time; builds
// requests from the store and parses replies into it.
class CommandDictionary {
  public:
    static constexpr std::size_t kMaxCommandNameLength = 51;

    CommandDictionary(LinkLayer& link, VariableStore& store) : link_(link), store_(store) {}

    // Appends a runtime definition and creates the variables its items name
    // that do not exist yet (not valid). No check for duplicates: the first
    // match wins at lookup. False when the number is outside 0..255, a list
    // is too long (20 request, 50 response items), an item has a name of more
    // than 19 characters or a length outside 1..50, or the name is longer
    // than 51 characters; nothing is defined then.
    bool DefineCommand(std::int32_t number, std::span<const CommandItem> request,
                       std::span<const CommandItem> response, std::string_view name = {});
    void ClearRuntime() { runtime_.clear(); }

    // Decodes the built-in tables' names; the engine does it once.
    void UnscrambleBuiltinTables();

    const std::vector<HartCommandDef>& mainTable() const { return main_; }
    const std::vector<HartCommandDef>& runtimeCommands() const { return runtime_; }
    const HartCommandDef& variant(RevisionVariant which) const {
        return variants_[static_cast<std::size_t>(which)];
    }
    const HartCommandDef* FindBuiltin(std::int32_t number) const;

    // With a non-empty name by name only, otherwise by number; the main table
    // first, then the runtime list. Nothing while no runtime command exists.
    const HartCommandDef* FindDefinition(std::int32_t number, std::string_view name) const;

    // Request data from the store, numbers turned to wire order. False when a
    // request variable is missing or was never stored, or the data exceed
    // output.
    bool BuildRequest(const HartCommandDef& definition, std::span<std::uint8_t> output,
                      std::size_t& count);

    // Stores the reply data from firstDataIndex of the receive buffer into the
    // response variables, as far as the reply's byte count carries data; the
    // items beyond keep their values. False at the first item without a
    // variable.
    bool ParseResponse(const HartCommandDef& definition, std::size_t firstDataIndex);
    // The reply's echo items hold what the request carried (the store's
    // values of the same variables, in wire order), as far as the reply
    // carries them.
    bool ReplyEchoesRequest(const HartCommandDef& definition, std::size_t firstDataIndex) const;

    // Builds the request and exchanges it; 123 when it cannot be built.
    CommStatus SendDefinition(std::uint8_t pollAddress, const HartCommandDef& definition);

  private:
    void RebuildDate();
    void StoreDateParts(std::span<const std::uint8_t, 3> wire);
    static const HartCommandDef* FindIn(const std::vector<HartCommandDef>& list,
                                        std::int32_t number, std::string_view name);

    LinkLayer& link_;
    VariableStore& store_;
    std::vector<HartCommandDef> main_;
    std::array<HartCommandDef, kRevisionVariantCount> variants_{};
    std::vector<HartCommandDef> runtime_;
};

}  // namespace kvx
