/*
 * Wires the engine's parts together and keeps the variable store in step with the command
 * dictionary. Each entry point that changes state first runs EnsureInitialised, which prepares the
 * blocks and defines a variable for the items of the main command table. ResetEngine clears that
 * state and builds it again.
 */
#include "engine/hart_engine.h"

namespace kvx {

HartEngine::HartEngine(LinkIo& io, EngineHost& host)
    : io_(io),
      host_(host),
      link_(io),
      store_(io),
      dictionary_(link_, store_),
      identification_(io, link_, store_, dictionary_) {}

void HartEngine::EnsureInitialised() {
    if (initialised_) {
        return;
    }
    initialised_ = true;
    // ResetEngine never clears namesUnscrambled_, so the two unscramble calls run once per engine,
    // even across resets.
    if (!namesUnscrambled_) {
        store_.UnscrambleBlockTables();
        dictionary_.UnscrambleBuiltinTables();
        namesUnscrambled_ = true;
    }
    store_.PrepareBlocks();
    for (const HartCommandDef& command : dictionary_.mainTable()) {
        for (const auto* items : {&command.request, &command.response}) {
            for (const HartItem& item : *items) {
                // A name used by several commands is defined once, with the type and length of the
                // first item that uses it; a variable that already exists keeps its own
                // definition.
                if (!store_.VarExists(item.name)) {
                    store_.DefineVar(item.name, item.type, item.length);
                }
            }
        }
    }
}

void HartEngine::ResetEngine(bool clearSlots) {
    // Variables and runtime commands are dropped before initialising again, so the main table's
    // variables come back with their table definitions.
    dictionary_.ClearRuntime();
    store_.ClearVariables();
    if (clearSlots) {
        link_.ClearSlots();
    }
    initialised_ = false;
    EnsureInitialised();
}

bool HartEngine::DefineCommand(std::int32_t number, std::span<const CommandItem> request,
                               std::span<const CommandItem> response, std::string_view name) {
    EnsureInitialised();
    return dictionary_.DefineCommand(number, request, response, name);
}

bool HartEngine::DefineVar(std::string_view name, std::int32_t type, std::int32_t size,
                           std::span<const std::uint8_t> value) {
    EnsureInitialised();
    return store_.DefineVar(name, type, size, value);
}

bool HartEngine::GetVar(std::string_view name, std::span<std::uint8_t> destination,
                        std::int64_t maxAgeMs) const {
    // This does not initialise: before the first initialisation, only what the store already holds
    // is found.
    return store_.GetVar(name, destination, maxAgeMs);
}

SetVarResult HartEngine::SetVar(std::string_view name, std::span<const std::uint8_t> source) {
    EnsureInitialised();
    return store_.SetVar(name, source);
}

bool HartEngine::VarExists(std::string_view name) const {
    return store_.VarExists(name);
}

}  // namespace kvx
