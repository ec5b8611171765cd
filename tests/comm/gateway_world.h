#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/hart_engine.h"
#include "model/ansi_codec.h"
#include "model/param_context.h"
#include "model/param_table.h"
#include "model/storage_blocks.h"
#include "session/headless_main_window.h"
#include "session/shared_state.h"
#include "sim/loop.h"
#include "tests/support/sim_link.h"

namespace kvx::test {

// A millisecond of real time for every wait: threads still take turns, tests
// stay fast.
void ShortSleep(std::chrono::milliseconds);

// A control on its page for every binding of the table that has one.
void AddParameterControls(HeadlessMainWindow& window);

// Simulated gateways on a loop, the engine on its virtual clock, and the
// world the parameter operations work in, with a headless main window that
// has a control for every binding of the table.
struct GatewayWorld {
    explicit GatewayWorld(
        HeadlessMainWindow::Delivery delivery = HeadlessMainWindow::Delivery::Immediate);
    ~GatewayWorld();
    GatewayWorld(const GatewayWorld&) = delete;
    GatewayWorld& operator=(const GatewayWorld&) = delete;

    // A gateway at the poll address with that many valid device variables.
    sim::Device& AddGateway(std::uint8_t pollAddress, std::uint8_t deviceRevision = 2,
                            std::uint32_t validVariables = 6);
    // A scan of one address on this thread: the device found there becomes
    // the connected one, its command set is defined.
    void Identify(std::int32_t pollAddress);

    // What reached the main window, without the statistics events that every
    // command posts.
    std::vector<WorkerEventRecord> Events() const;
    std::vector<std::string> LogLines() const { return window.LogLines(); }
    void ClearRecords();
    std::optional<std::string> ControlText(PageId page, int controlId) const;

    sim::Loop loop;
    SimLink link{loop};
    HeadlessMainWindow window;
    SharedState shared{ShortSleep};
    HartEngine engine{link, shared};
    StorageBlocks blocks;
    ParamTableState values;
    AnsiCodec codec{"GBK"};
    ParamContext context{engine, shared, blocks, values, codec};
};

// The HART command a master frame carries; nothing for a frame that is none.
std::optional<std::uint8_t> CommandOf(const WireFrame& frame);
// The data bytes of a long master frame (empty for others).
std::vector<std::uint8_t> DataOf(const WireFrame& frame);
// The commands the master sent, in order.
std::vector<std::uint8_t> SentCommands(const SimLink& link);

WorkerEventRecord Progress(std::int32_t position);
WorkerEventRecord GroupRead(std::int32_t group);
WorkerEventRecord GroupWritten(std::int32_t group);
WorkerEventRecord ConnectionReady();
WorkerEventRecord ConnectionEnded();
// A gateway at an address other than 0 is in multidrop: its loop current is
// fixed at 4 mA, and its first answer says so.
WorkerEventRecord LoopCurrentFixed(bool fixed);
// A poll's refresh; by default every process value was read.
WorkerEventRecord ValuesRefreshed(std::int32_t rowsRead = 0x3ff);

}  // namespace kvx::test
