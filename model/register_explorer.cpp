#include "model/register_explorer.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "session/worker_hold.h"

namespace kvx {
namespace {

constexpr std::array<std::string_view, kLanguageCount> kIllegalAddressText = {
    "非法地址", "illegal data address"};
constexpr std::array<std::string_view, kLanguageCount> kTimeoutText = {"超时", "timeout"};

// Test statuses the explorer tells apart.
constexpr std::uint8_t kWaitingToSend = 1;
constexpr std::uint8_t kUnfinished = 2;
constexpr std::uint8_t kTimedOut = 4;
constexpr std::uint8_t kDataError = 5;
// The instrument's exception for an address it lacks; after status 5 the
// test's value carries the exception code.
constexpr std::int64_t kIllegalDataAddress = 2;

// A test's result is asked for this often while the gateway has not finished
// its Modbus exchange: on a slow line it takes longer than the HART reply to
// the send, and a row saying "not finished" would tell the technician nothing.
constexpr int kResultReads = 3;

// The result carries four bytes: 32 coils or inputs at most.
constexpr std::size_t kMostBitsPerTest = 32;

AddressOutcome OutcomeOf(std::uint8_t testStatus, std::int64_t value) {
    if (IsTestSuccess(testStatus)) {
        return AddressOutcome::Read;
    }
    if (testStatus == kTimedOut) {
        return AddressOutcome::Timeout;
    }
    if (testStatus == kDataError && value == kIllegalDataAddress) {
        return AddressOutcome::IllegalAddress;
    }
    return AddressOutcome::TestFailed;
}

bool StillRunning(std::uint8_t testStatus) {
    return testStatus == kWaitingToSend || testStatus == kUnfinished;
}

}  // namespace

ReadTestAnswer RunReadTestHeld(ParamContext& context, std::uint8_t function, std::uint16_t address,
                               std::uint8_t dataType, std::size_t coilCount) {
    ReadTestAnswer answer;
    answer.hartStatus = SendModbusTest(context, function, address, dataType,
                                       static_cast<std::int64_t>(coilCount), 0, 0.0f);
    if (answer.hartStatus != STATUS_SUCCESS) {
        answer.outcome = AddressOutcome::SendFailed;
        return answer;
    }
    float unused = 0;
    for (int read = 0; read < kResultReads; ++read) {
        answer.hartStatus = ReadModbusTestResult(context, answer.value, unused, answer.testStatus);
        if (answer.hartStatus != STATUS_SUCCESS) {
            answer.outcome = AddressOutcome::ResultFailed;
            return answer;
        }
        if (!StillRunning(answer.testStatus)) {
            break;
        }
    }
    answer.outcome = OutcomeOf(answer.testStatus, answer.value);
    return answer;
}

namespace {

// One read test, send and result, with the worker paused.
ReadTestAnswer RunReadTest(ParamContext& context, std::uint8_t function, std::uint16_t address,
                           std::uint8_t dataType, std::size_t coilCount) {
    const WorkerHold paused(context.shared);
    return RunReadTestHeld(context, function, address, dataType, coilCount);
}

std::size_t BlockSize(ModbusReadTable table) {
    return table == ModbusReadTable::HoldingRegisters ? 2 : kMostBitsPerTest;
}

// One test over `count` addresses from `address`: a register pair or a lone
// register, or up to 32 bits.
ReadTestAnswer ReadBlock(ParamContext& context, ModbusReadTable table, std::uint16_t address,
                         std::size_t count) {
    switch (table) {
        case ModbusReadTable::HoldingRegisters:
            return RunReadTest(context, MODBUS_READ_HOLDING_REGISTER, address,
                               count == 2 ? kRawPairDataType : kRawRegisterDataType, 0);
        case ModbusReadTable::Coils:
            return RunReadTest(context, MODBUS_READ_COILS, address, 0, count);
        case ModbusReadTable::DiscreteInputs:
            break;
    }
    return RunReadTest(context, MODBUS_READ_DISCRETE_INPUTS, address, 0, count);
}

// The row of the address `index` places into a block the test read.
AddressReading RowOf(ModbusReadTable table, const ReadTestAnswer& answer, std::uint16_t first,
                     std::size_t index, std::size_t count) {
    AddressReading row;
    row.address = static_cast<std::uint16_t>(first + index);
    row.outcome = answer.outcome;
    row.testStatus = answer.testStatus;
    row.hartStatus = answer.hartStatus;
    if (answer.outcome != AddressOutcome::Read) {
        return row;
    }
    const auto value = static_cast<std::uint32_t>(answer.value);
    if (table != ModbusReadTable::HoldingRegisters) {
        row.bit = (value >> index & 1u) != 0;
        return row;
    }
    if (count == 1) {
        row.word = ReadWord(static_cast<std::uint16_t>(value));
        return row;
    }
    const PairReading pair = ReadPair(PairBytes(value));
    row.word = pair.words[index];
    if (index == 0) {
        row.pair = pair;
    }
    return row;
}

bool GatewayFailed(const ReadTestAnswer& answer) {
    return answer.outcome == AddressOutcome::SendFailed ||
           answer.outcome == AddressOutcome::ResultFailed;
}

// Hands a block's rows on; how the reading goes on after them.
std::optional<ExploreEnd> Deliver(ModbusReadTable table, const ReadTestAnswer& answer,
                                  std::uint16_t first, std::size_t count, const AddressSink& sink) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!sink(RowOf(table, answer, first, i, count))) {
            return ExploreEnd::Stopped;
        }
    }
    if (GatewayFailed(answer)) {
        return ExploreEnd::GatewayFailed;
    }
    return std::nullopt;
}

// Reads a block and hands its rows on; a block with a gap again address by
// address.
std::optional<ExploreEnd> ExploreBlock(ParamContext& context, ModbusReadTable table,
                                       std::uint16_t first, std::size_t count,
                                       const AddressSink& sink) {
    const ReadTestAnswer answer = ReadBlock(context, table, first, count);
    if (context.stopRequested()) {
        return ExploreEnd::Stopped;
    }
    if (answer.outcome != AddressOutcome::IllegalAddress || count == 1) {
        return Deliver(table, answer, first, count, sink);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto address = static_cast<std::uint16_t>(first + i);
        const std::optional<ExploreEnd> end = ExploreBlock(context, table, address, 1, sink);
        if (end) {
            return end;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view AddressOutcomeText(const AddressReading& row, Language language) {
    const bool english = language == Language::English;
    switch (row.outcome) {
        case AddressOutcome::Read:
            return {};
        case AddressOutcome::IllegalAddress:
            return kIllegalAddressText[ColumnOf(language)];
        case AddressOutcome::Timeout:
            return kTimeoutText[ColumnOf(language)];
        case AddressOutcome::TestFailed:
            return TestStatusWords(row.testStatus, language);
        case AddressOutcome::SendFailed:
            return english ? kSendFailedEnglish : kSendFailedText;
        case AddressOutcome::ResultFailed:
            break;
    }
    return english ? kResultFailedEnglish : kResultFailedText;
}

ExploreEnd ExploreAddresses(ParamContext& context, ModbusReadTable table, std::uint16_t first,
                            std::uint32_t count, const AddressSink& sink) {
    const auto end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{first} + count, kModbusAddressCount));
    for (std::uint32_t address = first; address < end;) {
        if (context.stopRequested()) {
            return ExploreEnd::Stopped;
        }
        const std::size_t block = std::min<std::size_t>(BlockSize(table), end - address);
        if (const std::optional<ExploreEnd> ended =
                ExploreBlock(context, table, static_cast<std::uint16_t>(address), block, sink)) {
            return *ended;
        }
        address += static_cast<std::uint32_t>(block);
    }
    return ExploreEnd::Complete;
}

}  // namespace kvx
