/*
 * Shared base for engine tests. It wires a HartEngine to a VirtualLink and a FakeHost, and passes
 * every frame the link sends to a TestDevice, whose answer the link then receives. The helpers
 * read engine variables back through GetVar and decode them as raw bytes, little-endian unsigned
 * values, floats in memory order or zero-terminated text. Identify and DefineAnyRuntimeCommand set
 * up what most command tests need first. The engine is declared after io and host because its
 * initializer uses them.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_host.h"
#include "engine/hart_engine.h"
#include "tests/engine/reply_frames.h"
#include "tests/engine/virtual_link.h"

namespace kvx::test {

// Counts what the dispatcher reports.
class FakeHost : public EngineHost {
  public:
    // Returned as the current poll address; -1 until a test sets it.
    std::int32_t pollAddress = -1;
    std::uint64_t commands = 0;
    std::uint64_t errors = 0;
    int announcements = 0;
    // Every status the engine notes, in the order it was reported.
    std::vector<std::uint8_t> deviceStatuses;

    std::int32_t currentPollAddress() const override { return pollAddress; }
    void countCommand() override { ++commands; }
    void countError() override { ++errors; }
    void announceStatistics() override { ++announcements; }
    void noteDeviceStatus(std::uint8_t status) override { deviceStatuses.push_back(status); }
};

// The float's IEEE bits, most significant byte first as they travel on the wire, e.g. 1.0f gives
// 3F 80 00 00.
inline std::vector<std::uint8_t> FloatWire(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// The float's bytes in host memory order, the form Var returns and FloatVar reads back.
inline std::array<std::uint8_t, 4> FloatStored(float value) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// A fresh engine on a virtual link with one test device behind it.
class EngineFixture : public ::testing::Test {
  protected:
    EngineFixture() {
        // The lambda captures this. It works as long as the fixture lives, since device is a
        // member.
        io.setResponder([this](std::span<const std::uint8_t> frame) { return device(frame); });
    }

    // Bytes of a variable as GetVar delivers them, empty when it delivers none.
    std::vector<std::uint8_t> Var(std::string_view name) const {
        // Sized for the largest value GetVar can write; the result is then trimmed to VarSize.
        std::array<std::uint8_t, kVarValueCapacity> value{};
        if (!engine.GetVar(name, value)) {
            return {};
        }
        return {value.begin(), value.begin() + static_cast<std::ptrdiff_t>(VarSize(name))};
    }

    // Size of the value GetVar delivers: a block entry's of the family, else
    // the variable's.
    std::size_t VarSize(std::string_view name) const {
        const VariableStore& store = engine.store();
        // For a block-family device, a valid block entry of the same name sets the size, searching
        // table A before table B.
        if (store.IsBlockFamily(store.currentDeviceAddress())) {
            for (const auto* table : {&store.blockTableA(), &store.blockTableB()}) {
                for (const BlockEntry& entry : *table) {
                    if (entry.name == name && entry.valid) {
                        return static_cast<std::size_t>(entry.size);
                    }
                }
            }
        }
        const HartVar* var = store.FindVar(name);
        // An unknown name gives size 0, so Var returns no bytes.
        return var != nullptr ? static_cast<std::size_t>(var->size) : 0;
    }

    std::uint32_t UintVar(std::string_view name) const {
        const std::vector<std::uint8_t> bytes = Var(name);
        std::uint32_t value = 0;
        // Reads least significant byte first: bytes {0x03, 0x02, 0x01} give 0x010203. With more
        // than four bytes, only the first four remain in the result.
        for (std::size_t i = bytes.size(); i > 0; --i) {
            value = (value << 8) | bytes[i - 1];
        }
        return value;
    }

    float FloatVar(std::string_view name) const {
        const std::vector<std::uint8_t> bytes = Var(name);
        float value = 0;
        // Any size other than four bytes yields 0.
        if (bytes.size() == sizeof value) {
            std::memcpy(&value, bytes.data(), sizeof value);
        }
        return value;
    }

    std::string TextVar(std::string_view name) const {
        const std::vector<std::uint8_t> bytes = Var(name);
        std::string text(bytes.begin(), bytes.end());
        // find gives npos when there is no zero byte, so the whole string is kept.
        return text.substr(0, text.find('\0'));
    }

    void Identify(std::uint8_t revision = 7) {
        device.identity.revision = revision;
        // A failing ASSERT here returns from Identify only, so the calling test carries on.
        ASSERT_EQ(engine.ExecuteCommand(device.pollAddress, 0), STATUS_SUCCESS);
        // Clears the identification exchange so that later checks see only the command under test.
        io.clearRecords();
        device.requests.clear();
    }

    // Commands other than 0 and 254 need one runtime definition to exist.
    void DefineAnyRuntimeCommand() {
        // One unsigned one-byte variable, enough to make command 200 a defined runtime command.
        const CommandItem item{"D_SPARE", VAR_UNSIGNED, 1};
        ASSERT_TRUE(engine.DefineCommand(200, {}, std::span(&item, 1), "Spare"));
    }

    VirtualLink io;
    FakeHost host;
    HartEngine engine{io, host};
    TestDevice device;
};

}  // namespace kvx::test
