#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/command_dictionary.h"
#include "engine/hart_engine.h"
#include "engine/link_io.h"
#include "model/ansi_codec.h"
#include "model/param_context.h"
#include "model/param_table.h"
#include "model/storage_blocks.h"
#include "session/headless_main_window.h"
#include "session/shared_state.h"

namespace kvx::fuzz {

// The device data model's world for one fuzz input: the engine on the given
// LinkIo, the shared state with a headless main window that has a control for
// every binding, the storage blocks and the bindings' values. Built fresh for
// every input, so no input depends on the ones before it.
class FuzzWorld {
  public:
    static constexpr std::uint8_t kPollAddress = 0;
    // The simulated gateway's slot after identification: device type and
    // identifier, as its replies (and so the seed corpora) carry them.
    static constexpr std::array<std::uint8_t, 5> kGatewayLongAddress = {0xE6, 0xA1, 0x2B, 0x00,
                                                                        0x01};

    explicit FuzzWorld(LinkIo& io);
    ~FuzzWorld();
    FuzzWorld(const FuzzWorld&) = delete;
    FuzzWorld& operator=(const FuzzWorld&) = delete;

    // The slot of poll address 0 as identification of a gateway leaves it,
    // without a word on the wire.
    void AssumeIdentified();
    // Defines the gateway's command set for the revision and makes poll
    // address 0 the connected device; false when a definition was refused.
    bool SelectDevice(std::uint8_t deviceRevision);

    // Every command definition the engine may parse a reply with: the main
    // table, the layouts for older revisions, then the runtime definitions.
    std::vector<const HartCommandDef*> Definitions();
    // Stores zeros into the request variables that hold nothing yet, so that
    // the request can be built and the command sent.
    void MakeRequestBuildable(const HartCommandDef& definition);

    SharedState shared;
    HartEngine engine;
    HeadlessMainWindow window;
    StorageBlocks blocks;
    ParamTableState values;
    AnsiCodec codec;
    ParamContext context;
};

}  // namespace kvx::fuzz
