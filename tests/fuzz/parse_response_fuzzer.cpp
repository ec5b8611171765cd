// Replies to every command the engine knows: the built-in tables, the
// layouts for older revisions and the gateway's own command set in both
// numberings, parsed into the store, then decoded into every binding as the
// parameter reads do. Nothing the device sends may reach outside a buffer.
//
// Input: mode, index, then the FuzzLink script of the device's answers.
// Mode bit 0 picks the device revision (1 or 2); mode / 2 % 4 picks the path:
// the dispatcher's own steps on definition `index` (every definition,
// including those a number alone never selects), ExecuteOnCurrentDevice with
// its number and name, ReadParameter of row `index` (bit 3: from the store
// when a copy is there), or a Modbus pass-through test (ModbusTestCase).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/modbus_test.h"
#include "model/param_read_write.h"
#include "model/param_storage.h"
#include "model/param_value.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_world.h"

namespace kvx::fuzz {
namespace {

constexpr std::size_t kHeaderSize = 2;
constexpr std::size_t kReplyDataIndex = 10;

enum class Path : std::uint8_t {
    DispatcherSteps,
    Dispatcher,
    ReadParameterRow,
    ModbusTest,
    kCount,
};

constexpr std::array<std::uint8_t, 5> kTestFunctions = {
    MODBUS_READ_COILS, MODBUS_READ_DISCRETE_INPUTS, MODBUS_READ_HOLDING_REGISTER,
    MODBUS_WRITE_SINGLE_COIL, MODBUS_WRITE_REGISTER};

// Commands 1 and 2 leave their values readable with a warning code too.
bool ParsesDespiteCode(std::int32_t number, CommStatus status) {
    return (number == 1 || number == 2) && status < STATUS_REQUEST_NOT_BUILT;
}

// What a parameter read does with the store's bytes, for every binding.
void DecodeEveryBinding(FuzzWorld& world) {
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const ParamBinding& binding = rows[row];
        std::array<std::uint8_t, kVarValueCapacity> bytes{};
        if (!world.engine.GetVar(binding.varName, bytes)) {
            continue;
        }
        ParamValue value;
        if (!DecodeStored(binding, bytes, world.codec, value)) {
            continue;
        }
        FormatValue(binding, value);
        CheckFits(binding, value, world.codec);
        StoreToBlock(binding, value, world.blocks, world.codec);
        ValueFromBlock(binding, world.blocks, world.codec);
    }
}

void RunDispatcherSteps(FuzzWorld& world, const HartCommandDef& definition) {
    CommandDictionary& dictionary = world.engine.dictionary();
    const CommStatus status = dictionary.SendDefinition(FuzzWorld::kPollAddress, definition);
    // A device may answer with the code the engine uses for a request it
    // could not build; only the engine's own code says nothing was sent.
    Require(status != STATUS_REQUEST_NOT_BUILT || world.engine.link().statusFromDevice(),
            "every definition's request can be built");
    if (status == STATUS_SUCCESS || ParsesDespiteCode(definition.number, status)) {
        Require(dictionary.ParseResponse(definition, kReplyDataIndex),
                "every response item has a variable");
    }
    DecodeEveryBinding(world);
}

// A test's send and result read, with the texts the page makes of them.
void RunModbusTest(FuzzWorld& world, std::uint8_t index) {
    const std::uint8_t function = kTestFunctions[index % kTestFunctions.size()];
    // One data type past the list as well.
    const std::uint8_t dataType = index / kTestFunctions.size() % (kModbusDataTypeCount + 1);
    SendModbusTest(world.context(), function, 100, dataType, 8, 1, 1.5f);
    std::int64_t value = 0;
    float floatValue = 0;
    std::uint8_t testStatus = 0;
    if (ReadModbusTestResult(world.context(), value, floatValue, testStatus) != STATUS_SUCCESS) {
        return;
    }
    Require(!TestStatusMessageOf(testStatus).text.empty(), "every test status has a text");
    ModbusTestValueText(function, dataType, value, floatValue);
}

void Run(FuzzWorlds& worlds, std::span<const std::uint8_t> data) {
    if (data.size() < kHeaderSize) {
        return;
    }
    const std::uint8_t mode = data[0];
    const std::uint8_t index = data[1];
    const std::uint8_t revision = (mode & 1) != 0 ? 2 : 1;
    FuzzWorld& world = worlds.Take(revision, data.subspan(kHeaderSize)).world;
    world.AssumeIdentified();
    Require(world.SelectDevice(revision), "the command set defines");

    const auto path = static_cast<Path>(mode / 2 % static_cast<std::uint8_t>(Path::kCount));
    if (path == Path::ReadParameterRow) {
        const bool force = (mode & 8) == 0;
        ReadParameter(world.context(), index % ParamRows().size(), true, force);
        return;
    }
    if (path == Path::ModbusTest) {
        RunModbusTest(world, index);
        return;
    }
    const std::vector<const HartCommandDef*> definitions = world.Definitions();
    const HartCommandDef& definition = *definitions[index % definitions.size()];
    world.MakeRequestBuildable(definition);
    if (path == Path::DispatcherSteps) {
        RunDispatcherSteps(world, definition);
        return;
    }
    world.engine.ExecuteOnCurrentDevice(definition.number, definition.name);
    DecodeEveryBinding(world);
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kvx::fuzz::FuzzWorlds worlds;
    kvx::fuzz::Run(worlds, std::span(data, size));
    worlds.PutBack();
    return 0;
}
