#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/language.h"
#include "model/exchange.h"
#include "model/param_context.h"
#include "model/register_explorer.h"
#include "model/register_reading.h"
#include "model/write_plan.h"

namespace kvx {

// Which float byte order the gateway should decode a device variable's
// register pair with. The gateway's float formats are, in list order, the
// pass-through test's four float data types ("Float 0 1 2 3" ...), so a pair
// read raw shows what each format would make of it. Variables read as input
// registers (function 4) the tests cannot reach: there the gateway itself
// decodes the pair in each format in turn, with the loop current held.

// The float format (0 to 3) whose digits are `digits`, with or without
// blanks ("2301", "2 3 0 1"); nothing for any other text.
std::optional<std::uint32_t> FloatFormatOfDigits(std::string_view digits);

// The formats whose reading of the pair can be a measurement, in list order.
// One alone names the order; none or several leave the choice to someone who
// knows what the instrument should read.
std::vector<std::uint32_t> PlausibleFloatFormats(const PairReading& pair);

// The "dv.function" codes: holding registers, which the tests read, and
// input registers, which they cannot.
inline constexpr std::uint8_t kHoldingRegisterFunction = 3;
inline constexpr std::uint8_t kInputRegisterFunction = 4;

// Where the gateway takes device variable n from, as it reports it.
struct VariableSource {
    std::int32_t variable = 0;
    std::uint8_t function = kHoldingRegisterFunction;
    std::uint16_t address = 0;
    std::uint32_t format = 0;  // the gateway's float format, 0 to 3

    bool readableByTests() const { return function == kHoldingRegisterFunction; }
};

// The settings behind device variable n read from the gateway (each reply
// asked once, with the worker held); nothing when one could not be read.
std::optional<VariableSource> ReadVariableSource(ParamContext& context, std::int32_t variable);

// Device variable n as the gateway reports it over HART (command 9).
struct VariableValue {
    ExchangeResult exchange;
    float value = 0;
    std::uint8_t status = 0;  // the variable's status byte: quality in the top two bits

    bool read() const { return exchange.carriedOut(); }
    // The gateway vouches for the value: quality not "bad".
    bool good() const { return read() && (status & 0xC0) != 0; }
};
VariableValue ReadVariableOverHart(ParamContext& context, std::int32_t variable);

// The register pair at `address` read raw through the tests; when it could
// not be read, the row that says why.
struct PairOutcome {
    std::optional<PairReading> pair;
    AddressReading failure;
};
PairOutcome ReadRegisterPair(ParamContext& context, std::uint16_t address);

// Writes float format `format` (0 to 3) through the write plan, read back;
// with `showOnControls` the page shows what the gateway now holds.
WritePlanResult WriteFloatFormat(ParamContext& context, std::uint32_t format,
                                 bool showOnControls = true);

// The gateway's float formats tried one by one on a variable read as input
// registers.
struct FormatTry {
    bool tried = false;
    WritePlanResult write;  // the format written
    VariableValue value;    // the variable read over HART after it
    FloatDoubt doubt = FloatDoubt::None;

    bool canBeMeasurement() const {
        return write.AllConfirmed() && value.good() && doubt == FloatDoubt::None;
    }
};

enum class TrialEnd : std::uint8_t {
    Completed,
    Stopped,           // the caller asked to stop
    CurrentNotRead,    // the present loop current could not be read: nothing was changed
    CurrentNotFixed,   // the gateway did not hold the loop current: no format was written
    FormatNotWritten,  // a format was not confirmed: the trial ended there
};

struct FormatTrial {
    TrialEnd end = TrialEnd::Completed;
    float heldCurrent = 0;  // mA, the loop current held meanwhile
    std::array<FormatTry, kFloatOrderCount> tries{};
    // The original format confirmed back in place (true when none was changed).
    bool formatRestored = true;
    WritePlanResult restore;
    // The loop current confirmed back to normal (true when it was never fixed).
    bool currentReleased = true;
    CommStatus releaseStatus = STATUS_SUCCESS;
};

// Told after each format tried; false stops the trial (the original format and
// the loop current are put back all the same).
using TrialSink = std::function<bool(std::uint32_t format, const FormatTry& attempt)>;

// With the worker held throughout: the loop current read and fixed at that
// value, each float format written and the variable read over HART after it,
// then the original format written back and the loop current returned to
// normal, whatever happened in between. The caller asks the technician first.
FormatTrial TryFloatFormats(ParamContext& context, const VariableSource& source,
                            const TrialSink& sink = {});

// The trial's end in words; empty for Completed.
std::string_view TrialEndText(TrialEnd end, Language language = Language::Chinese);

}  // namespace kvx
