#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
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

// A request the master put on the wire, taken apart.
struct SentCommand {
    std::uint8_t number = 0;
    std::vector<std::uint8_t> data;
};

// The whole world of the device data model on the virtual clock: one
// simulated gateway at poll address 0, the engine, the shared state with the
// headless main window (a control for every binding), the storage blocks and
// the bindings' values.
class ModelFixture : public ::testing::Test {
  protected:
    ModelFixture();
    ~ModelFixture() override;

    // Adds the gateway, identifies it, defines its command set and selects it
    // as the connected device; the wire record starts empty afterwards.
    void Connect(std::uint8_t hartRevision = 7, std::uint8_t deviceRevision = 2);

    // The master's requests since the last ClearWire, in order.
    std::vector<SentCommand> Sent() const;
    std::vector<std::uint8_t> SentNumbers() const;
    void ClearWire() { link.clearRecords(); }

    // The control of a row's binding on the page of its group.
    ControlState ControlOf(std::size_t row) const;
    std::string TextOf(std::size_t row) const { return ControlOf(row).text; }
    // Types into a row's control (an edit box, or the text of a list).
    void Type(std::size_t row, const std::string& text);

    // A number as the store holds it (least significant byte first).
    std::uint64_t StoredNumber(std::string_view name) const;
    bool StoredValid(std::string_view name) const;

    sim::Device& gateway() { return *device_; }

    sim::Loop loop;
    SimLink link{loop, 1000};
    SharedState shared{[](std::chrono::milliseconds) {}};
    HartEngine engine{link, shared};
    HeadlessMainWindow window;
    StorageBlocks blocks;
    ParamTableState values;
    AnsiCodec codec{"GBK"};
    ParamContext context{engine, shared, blocks, values, codec};

  private:
    sim::Device* device_ = nullptr;
};

// Stored form of a float, least significant byte first.
std::uint64_t FloatBits(float value);
// The packed-ASCII bytes of a text, as the wire carries them.
std::vector<std::uint8_t> Packed(std::string_view text, std::size_t bytes);

}  // namespace kvx::test
