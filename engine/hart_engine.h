#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/comm_status.h"
#include "engine/command_dictionary.h"
#include "engine/device_identification.h"
#include "engine/engine_host.h"
#include "engine/link_io.h"
#include "engine/link_layer.h"
#include "engine/variable_store.h"

namespace kvx {

// The HART master engine: one per application, driven by one thread at a
// time. Everything outside it runs commands through ExecuteCommand or
// ExecuteOnCurrentDevice and reads the results by variable name.
class HartEngine {
  public:
    HartEngine(LinkIo& io, EngineHost& host);
    HartEngine(const HartEngine&) = delete;
    HartEngine& operator=(const HartEngine&) = delete;

    // Runs a command on any poll address: 0 identifies, 254 goes without the
    // slot check, the others need an identified address. Returns CommStatus.
    CommStatus ExecuteCommand(std::int32_t pollAddress, std::int32_t number,
                              std::string_view name = {});
    // ExecuteCommand on the connected device, counted in the statistics.
    CommStatus ExecuteOnCurrentDevice(std::int32_t number, std::string_view name = {});

    bool DefineCommand(std::int32_t number, std::span<const CommandItem> request,
                       std::span<const CommandItem> response, std::string_view name = {});

    bool DefineVar(std::string_view name, std::int32_t type, std::int32_t size,
                   std::span<const std::uint8_t> value = {});
    bool GetVar(std::string_view name, std::span<std::uint8_t> destination,
                std::int64_t maxAgeMs = -1) const;
    SetVarResult SetVar(std::string_view name, std::span<const std::uint8_t> source);
    bool VarExists(std::string_view name) const;

    // First use: block images and flags, the built-in names, a variable for
    // every item of the main command table. Runs once until ResetEngine.
    void EnsureInitialised();
    // Drops every variable and runtime command (and with clearSlots every
    // identification), then initialises again.
    void ResetEngine(bool clearSlots);

    // Told of every frame on the line from now on (a traffic monitor, a
    // trace); nullptr for none. Set while no thread drives the engine.
    void SetFrameObserver(FrameObserver* observer) { link_.SetObserver(observer); }

    // Status of the last exchange and the reply it left.
    CommStatus commStatus() const { return link_.commStatus(); }

    LinkLayer& link() { return link_; }
    const LinkLayer& link() const { return link_; }
    // The link's millisecond clock: what a procedure's time on the line is
    // measured with (virtual in tests).
    std::uint64_t tickMs() { return io_.tickMs(); }
    VariableStore& store() { return store_; }
    const VariableStore& store() const { return store_; }
    CommandDictionary& dictionary() { return dictionary_; }
    DeviceIdentification& identification() { return identification_; }

  private:
    CommStatus ExecuteVendorCommand(std::int32_t pollAddress);
    CommStatus ExecuteBlockOperation(std::uint8_t pollAddress, std::int32_t number);
    std::uint8_t HartRevision() const;

    LinkIo& io_;
    EngineHost& host_;
    LinkLayer link_;
    VariableStore store_;
    CommandDictionary dictionary_;
    DeviceIdentification identification_;
    bool initialised_ = false;
    bool namesUnscrambled_ = false;
};

}  // namespace kvx
