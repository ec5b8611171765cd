#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/comm_status.h"
#include "model/param_context.h"
#include "model/register_reading.h"

namespace kvx {

// The register explorer: a range of the instrument's addresses read through
// the gateway's pass-through tests, a row per address with every reading of
// its value, or why there is none. A register pair is read once, as its raw
// bytes, and decoded here; a gap ends a test with the instrument's exception
// for the whole block, so a block with a gap is read again address by address
// to tell the gap from its neighbours.

// The tables the pass-through tests can read.
enum class ModbusReadTable : std::uint8_t { HoldingRegisters, Coils, DiscreteInputs };

// Addresses of a table: 0..65535.
inline constexpr std::uint32_t kModbusAddressCount = 0x10000;

// How the reading of one address ended.
enum class AddressOutcome : std::uint8_t {
    Read,
    IllegalAddress,  // the instrument has no such address (exception 2)
    Timeout,         // the instrument did not answer the gateway (test status 4)
    TestFailed,      // another test status
    SendFailed,      // the gateway did not take the test (the send command failed)
    ResultFailed,    // its result could not be fetched (the result command failed)
};

// One address's row.
struct AddressReading {
    std::uint16_t address = 0;
    AddressOutcome outcome = AddressOutcome::Read;
    std::uint8_t testStatus = 0;  // as the gateway reported it, when it reported one
    CommStatus hartStatus = 0;    // of the failed command (SendFailed, ResultFailed)
    WordReading word;             // a register read
    bool bit = false;             // a coil or input read
    // A register read together with the next one: the pair starting here.
    std::optional<PairReading> pair;
};

// What a row shows in place of a value: "非法地址", "超时", the test status's
// text, or the page's text for a failed command; empty for a read.
std::string_view AddressOutcomeText(const AddressReading& row,
                                    Language language = Language::Chinese);

enum class ExploreEnd : std::uint8_t {
    Complete,
    Stopped,        // a stop request, or the row sink asked to stop
    GatewayFailed,  // a test or its result was not answered or refused; its rows say which
};

// One read test as the gateway answered it: send and result, the result
// asked again while the gateway has not finished.
struct ReadTestAnswer {
    AddressOutcome outcome = AddressOutcome::Read;
    std::uint8_t testStatus = 0;
    CommStatus hartStatus = STATUS_SUCCESS;
    // The value read; after test status 5, the instrument's exception code.
    std::int64_t value = 0;
};

// One read test of function 1, 2 or 3 (a register with its data type, or
// `coilCount` bits) for a procedure that holds the worker itself for longer
// than a test (the settings finder); every exchange follows the outcome rule.
ReadTestAnswer RunReadTestHeld(ParamContext& context, std::uint8_t function, std::uint16_t address,
                               std::uint8_t dataType, std::size_t coilCount);

// Takes each row as it is read, in address order; false stops the reading.
using AddressSink = std::function<bool(const AddressReading&)>;

// Reads `count` addresses of `table` from `first` (not beyond 65535), each
// test between PauseWorker(true) and PauseWorker(false), so that the worker
// goes on between tests. Every exchange follows the outcome rule; a stop
// request ends the reading within the test that runs, whose rows are dropped.
ExploreEnd ExploreAddresses(ParamContext& context, ModbusReadTable table, std::uint16_t first,
                            std::uint32_t count, const AddressSink& sink);

}  // namespace kvx
