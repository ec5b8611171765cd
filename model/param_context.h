#pragma once

#include <cstdint>
#include <mutex>

#include "engine/hart_engine.h"
#include "engine/language.h"
#include "model/ansi_codec.h"
#include "model/connection_record.h"
#include "model/param_table.h"
#include "model/storage_blocks.h"
#include "session/shared_state.h"

namespace kvx {

// What the last Modbus pass-through test handed to the gateway; the result
// read that follows refers to it.
struct ModbusTestMemory {
    static constexpr std::uint8_t kInvalidFunction = 255;

    std::uint8_t testFunction = 0;  // kInvalidFunction after a send that was refused
    std::uint8_t testDataType = 0;
};

// The world the parameter operations, the device commands and the gateway
// tests work in. The application owns one and hands it to the communication
// worker, the configuration files, the batch download and the pages; a test
// builds a fresh one.
//
// blockMutex guards the bindings' values (`values`) and the storage blocks:
// every change of either, and every read of them on a thread that does not
// drive the engine, happens with it held. It is never held while a control is
// reached through the main window (that waits for the user-interface thread),
// and it may be taken inside actionQueueMutex, never the other way round.
class ParamContext {
  public:
    ParamContext(HartEngine& engine, SharedState& shared, StorageBlocks& blocks,
                 ParamTableState& values, const AnsiCodec& codec)
        : engine(engine), shared(shared), blocks(blocks), values(values), codec(codec) {}
    ParamContext(const ParamContext&) = delete;
    ParamContext& operator=(const ParamContext&) = delete;

    // The gateway's device revision as the last scan found it.
    std::uint8_t deviceRevision() const { return shared.deviceRevision.load(); }
    bool stopRequested() const { return shared.stopRequested.load() != 0; }

    HartEngine& engine;
    SharedState& shared;
    StorageBlocks& blocks;
    ParamTableState& values;
    const AnsiCodec& codec;
    std::mutex blockMutex;
    // A configuration file opened while a device is connected: changes still
    // to be applied, kept apart from the blocks, which hold what the device
    // reported (guarded by blockMutex like them).
    StorageBlocks loadedFile;
    // loadedFile holds a file the user opened while connected: after the
    // disconnect it is what a batch download writes.
    bool fileLoadedWhileConnected = false;
    // Touched only by the thread that runs the tests (the user-interface
    // thread while the worker is paused).
    ModbusTestMemory modbusTest;
    // What this connection did to the device: procedures, downloads, changed
    // values (its own lock).
    ConnectionRecord record;
    // The connected device answered 64 (not implemented) to the gateway's
    // own commands: a HART device, not a gateway (guarded by blockMutex).
    bool gatewayCommandsUnknown = false;
    // The language of the write plan's log lines: the window's Chinese, or
    // kvxctl's English. Set once, before any thread runs.
    Language language = Language::Chinese;
};

}  // namespace kvx
