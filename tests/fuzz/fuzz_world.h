#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/command_dictionary.h"
#include "engine/hart_engine.h"
#include "engine/link_io.h"
#include "model/ansi_codec.h"
#include "model/param_context.h"
#include "model/param_table.h"
#include "model/storage_blocks.h"
#include "session/headless_main_window.h"
#include "session/main_window_link.h"
#include "session/shared_state.h"
#include "session/window_messages.h"
#include "tests/fuzz/fuzz_link.h"

namespace kvx::fuzz {

// The device data model's world: the engine on the given LinkIo, the shared
// state with a headless main window that has a control for every binding, the
// storage blocks and the bindings' values.
class FuzzWorld {
  public:
    static constexpr std::uint8_t kPollAddress = 0;
    // The simulated gateway's slot after identification: device type and
    // identifier, as its replies (and so the seed corpora) carry them.
    static constexpr std::array<std::uint8_t, 5> kGatewayLongAddress = {0xE6, 0xA1, 0x2B, 0x00,
                                                                        0x01};

    // preparedRevision: a device revision whose command set is defined right
    // away, for SelectDevice to find (defining it takes milliseconds).
    explicit FuzzWorld(LinkIo& io, std::optional<std::uint8_t> preparedRevision = std::nullopt);
    ~FuzzWorld();
    FuzzWorld(const FuzzWorld&) = delete;
    FuzzWorld& operator=(const FuzzWorld&) = delete;

    // The slot of poll address 0 as identification of a gateway leaves it,
    // without a word on the wire.
    void AssumeIdentified();
    // Defines the gateway's command set for the revision and makes poll
    // address 0 the connected device; false when a definition was refused.
    // The first call since the build or the last Reset for the prepared
    // revision defines nothing: the set is there as if defined at this point,
    // which holds as long as nothing before it used the engine.
    bool SelectDevice(std::uint8_t deviceRevision);

    // Every command definition the engine may parse a reply with: the main
    // table, the layouts for older revisions, then the runtime definitions.
    std::vector<const HartCommandDef*> Definitions();
    // Stores zeros into the request variables that hold nothing yet, so that
    // the request can be built and the command sent.
    void MakeRequestBuildable(const HartCommandDef& definition);

    // Puts the world back exactly as it was built.
    void Reset();

    ParamContext& context() { return *context_; }

    SharedState shared;
    HartEngine engine;
    HeadlessMainWindow window;
    StorageBlocks blocks;
    ParamTableState values;
    AnsiCodec codec;

  private:
    bool BuiltEngineInPlace();
    void RestoreEngine();
    void ResetSharedState();

    std::optional<std::uint8_t> preparedRevision_;
    bool preparedSetDefined_ = false;
    bool preparedSetUnused_ = true;
    // Rebuilt by Reset: it holds state of its own.
    std::optional<ParamContext> context_;
    // The variables as built, and where each one lives in the store.
    std::vector<HartVar> builtVariables_;
    std::vector<HartVar*> storedVariables_;
    std::size_t builtCommandCount_ = 0;
};

// A FuzzWorld on a FuzzLink, kept from one input to the next: building a
// world takes longer than running ten inputs on it. FuzzWorld::Reset puts
// every piece of state back exactly as built, so an input runs as it would on
// a world of its own and a finding reproduces from its input alone.
struct KeptWorld {
    explicit KeptWorld(std::optional<std::uint8_t> preparedRevision);

    FuzzLink io;
    FuzzWorld world;
};

// A target's kept worlds, one per prepared revision (or none), each built on
// first use.
class FuzzWorlds {
  public:
    // The world prepared for the revision (none: without a command set), as
    // built, its link answering from the script.
    KeptWorld& Take(std::optional<std::uint8_t> preparedRevision,
                    std::span<const std::uint8_t> script);
    // Puts the worlds taken since back as built. Called at the end of every
    // input, so that the input frees what it allocated (libFuzzer runs an
    // input again, looking for a leak, when it ends with more allocations
    // than frees).
    void PutBack();

  private:
    std::map<std::optional<std::uint8_t>, KeptWorld> worlds_;
    std::vector<KeptWorld*> taken_;
};

}  // namespace kvx::fuzz
