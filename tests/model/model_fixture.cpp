/*
 * Sets up the device model fixture and decodes the wire traffic for tests. Construction creates a
 * headless control for every parameter binding that has a control id and attaches the window to
 * the shared state, and destruction detaches it. Connect must run before any device traffic: it
 * adds a simulated device, identifies it with command 0, defines the revision's command set,
 * selects poll address 0 and clears the wire record. Sent turns the link's recorded frames into
 * command numbers and data, and further helpers read controls and stored variables.
 */
#include "tests/model/model_fixture.h"

#include <array>
#include <bit>

#include "model/device_commands.h"
#include "sim/packed_ascii.h"

namespace kvx::test {
namespace {

constexpr std::uint8_t kPreamble = 0xFF;
constexpr std::uint8_t kLongFrame = 0x80;
constexpr std::size_t kLongAddress = 5;

}  // namespace

ModelFixture::ModelFixture() {
    for (const ParamBinding& binding : ParamRows()) {
        // Bindings with control id 0 have no control on any page and are skipped.
        if (binding.ctrlId != 0) {
            window.AddControl(PageOfGroup(binding.group), static_cast<int>(binding.ctrlId));
        }
    }
    shared.AttachMainWindow(&window);
}

ModelFixture::~ModelFixture() {
    shared.DetachMainWindow();
}

void ModelFixture::Connect(std::uint8_t hartRevision, std::uint8_t deviceRevision) {
    sim::DeviceSetup setup;
    setup.hartRevision = hartRevision;
    setup.deviceRevision = deviceRevision;
    device_ = loop.addDevice(setup);
    ASSERT_NE(device_, nullptr);
    // Command 0 must succeed before the revision's command set is defined.
    ASSERT_EQ(engine.ExecuteCommand(0, 0), STATUS_SUCCESS);
    shared.deviceRevision = deviceRevision;
    ASSERT_TRUE(DefineDeviceCommands(engine, deviceRevision));
    shared.SetCurrentPollAddress(0);
    // Clears the wire record so Sent reports only traffic made by the test itself.
    ClearWire();
}

std::vector<SentCommand> ModelFixture::Sent() const {
    std::vector<SentCommand> sent;
    for (const WireFrame& frame : link.sentFrames()) {
        const std::vector<std::uint8_t>& b = frame.bytes;
        std::size_t at = 0;
        // Skips the preamble; a frame made only of preamble bytes yields no command.
        while (at < b.size() && b[at] == kPreamble) {
            ++at;
        }
        if (at >= b.size()) {
            continue;
        }
        // Steps over the delimiter and the address, which is 5 bytes when bit 0x80 of the
        // delimiter is set and 1 byte otherwise. A request with five preamble bytes and delimiter
        // 0x82 puts the command at index 11.
        at += 1 + ((b[at] & kLongFrame) != 0 ? kLongAddress : 1);
        // A frame needs both a command byte and a count byte, or it is dropped.
        if (at + 1 >= b.size()) {
            continue;
        }
        SentCommand command{b[at], {}};
        const std::size_t count = b[at + 1];
        // Takes up to the count's worth of data but stops at the frame's end. The byte after the
        // data is not collected.
        for (std::size_t i = 0; i < count && at + 2 + i < b.size(); ++i) {
            command.data.push_back(b[at + 2 + i]);
        }
        sent.push_back(command);
    }
    return sent;
}

std::vector<std::uint8_t> ModelFixture::SentNumbers() const {
    std::vector<std::uint8_t> numbers;
    for (const SentCommand& command : Sent()) {
        numbers.push_back(command.number);
    }
    return numbers;
}

ControlState ModelFixture::ControlOf(std::size_t row) const {
    const ParamBinding& binding = ParamTable[row];
    const auto control =
        window.Control(PageOfGroup(binding.group), static_cast<int>(binding.ctrlId));
    return control.value_or(ControlState{});
}

void ModelFixture::Type(std::size_t row, const std::string& text) {
    const ParamBinding& binding = ParamTable[row];
    ASSERT_TRUE(
        window.TypeText(PageOfGroup(binding.group), static_cast<int>(binding.ctrlId), text));
}

std::uint64_t ModelFixture::StoredNumber(std::string_view name) const {
    std::array<std::uint8_t, kVarValueCapacity> bytes{};
    // An unknown variable reads as 0.
    if (!engine.GetVar(name, bytes)) {
        return 0;
    }
    const HartVar* var = engine.store().FindVar(name);
    // Only the variable's own size in bytes is read, least significant byte first.
    return ReadLittleEndian(std::span(bytes).first(static_cast<std::size_t>(var->size)));
}

bool ModelFixture::StoredValid(std::string_view name) const {
    const HartVar* var = engine.store().FindVar(name);
    return var != nullptr && var->valid;
}

std::uint64_t FloatBits(float value) {
    // The float's 32 bits, widened to 64 bits.
    return std::bit_cast<std::uint32_t>(value);
}

std::vector<std::uint8_t> Packed(std::string_view text, std::size_t bytes) {
    std::vector<std::uint8_t> packed(bytes, 0);
    // Packs into a zero-filled buffer of exactly the requested size.
    sim::packAscii(text, packed.data(), packed.size());
    return packed;
}

}  // namespace kvx::test
