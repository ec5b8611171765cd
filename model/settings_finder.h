#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/comm_status.h"
#include "engine/language.h"
#include "model/param_context.h"
#include "model/write_plan.h"
#include "session/worker_hold.h"

namespace kvx {

// The instrument settings finder. When the gateway hears nothing from its
// instrument, the slave address, baud rate, parity or stop bits it polls
// with are not the instrument's. The finder gives the gateway candidate
// settings one at a time, through the write plan (each read back), and after
// each asks it for one test read of a given register, until the instrument
// answers: with a value, or with an exception, which is an answer too (the
// address and the line are right, the register is not). The gateway's own
// settings go back at the end unless the technician keeps those found.

// The gateway's settings of its line to the instrument, as it codes them.
struct InstrumentLine {
    std::uint32_t address = 1;   // the instrument's slave address
    std::uint32_t baud = 3;      // code of the baud rate list (3: 9600)
    std::uint32_t parity = 0;    // code of the parity list (0: none)
    std::uint32_t stopBits = 1;  // code of the stop bits list (1: one)

    bool operator==(const InstrumentLine&) const = default;
};

inline constexpr std::size_t kInstrumentLineRows = 4;

// The parameter rows of the four settings, in the order of InstrumentLine.
std::array<std::size_t, kInstrumentLineRows> InstrumentLineRows();

// "地址 5，9600，偶校验，1位", "address 5, 9600 baud, even parity, 1 stop bit".
std::string InstrumentLineText(const InstrumentLine& line, Language language = Language::Chinese);
// A parity code's name for scripts and command lines: "none", "odd",
// "even"; empty for an unknown code. And the code of such a name.
std::string_view ParityName(std::uint32_t code);
std::optional<std::uint32_t> ParityOfName(std::string_view name);

// Slave addresses an instrument can have.
inline constexpr std::uint32_t kFirstSlaveAddress = 1;
inline constexpr std::uint32_t kLastSlaveAddress = 247;

// What the technician asks to try.
struct FinderRequest {
    std::uint16_t registerAddress = 0;  // read as one holding register
    std::uint32_t firstAddress = kFirstSlaveAddress;
    std::uint32_t lastAddress = kLastSlaveAddress;
    // Codes to try; none: the gateway's present one alone.
    std::vector<std::uint32_t> bauds;
    std::vector<std::uint32_t> parities;
    std::vector<std::uint32_t> stopBits;
};

// The settings in the order they are tried, the likeliest first: the present
// address with each line setting (the present line first, then those that
// differ in fewest settings, common baud rates before rare ones), then every
// other address of the range with each line setting in that order. Addresses
// outside 1..247 are left out.
std::vector<InstrumentLine> FinderCandidates(const InstrumentLine& present,
                                             const FinderRequest& request);

// How one try ended.
enum class TryOutcome : std::uint8_t {
    Answered,    // the register's value came back
    Exception,   // the instrument answered with an exception
    Timeout,     // the instrument did not answer (test status 4)
    Garbled,     // the gateway heard something it could not read (status 5, no exception)
    NoAnswer,    // another test status: the gateway did not finish
    NotWritten,  // the gateway refused these settings: nothing was asked
};

// Told before each try.
struct FinderProgress {
    std::size_t done = 0;  // tries made
    std::size_t total = 0;
    InstrumentLine trying;
    std::uint64_t elapsedMs = 0;
    // From the line time of the tries made that wrote settings (the first,
    // on the gateway's own, writes none); nothing before there is one.
    std::optional<std::uint64_t> msLeft;
};

enum class FinderEnd : std::uint8_t {
    Found,
    NotFound,       // every candidate tried, no answer
    Stopped,        // a stop was requested
    NotRead,        // the gateway's present settings could not be read: nothing was written
    WriteFailed,    // the gateway did not take settings as the plan wrote them
    GatewayFailed,  // a test or its result went unanswered or was refused
};

struct FinderResult {
    FinderEnd end = FinderEnd::NotFound;
    std::uint16_t registerAddress = 0;
    InstrumentLine original;
    InstrumentLine tried;  // the last settings tried
    std::optional<InstrumentLine> found;
    TryOutcome answer = TryOutcome::Timeout;  // of the try that found it
    std::uint8_t testStatus = 0;
    std::int64_t value = 0;  // the register's value, or the exception code
    std::size_t tries = 0;
    std::size_t candidates = 0;
    std::uint64_t elapsedMs = 0;
    WritePlanResult failedWrite;             // WriteFailed: the plan that failed
    CommStatus hartStatus = STATUS_SUCCESS;  // GatewayFailed: the failed command's
};

// The end in words: what was found, or why nothing was ("已在地址 5，9600，
// 偶校验，1位 找到仪表：寄存器 0 的值为 0x1234").
std::string FinderResultText(const FinderResult& result, Language language = Language::Chinese);
// Stable names for scripts: "found", "not_found", ...; "answered", "exception", ...
std::string_view FinderEndName(FinderEnd end);
std::string_view TryOutcomeName(TryOutcome outcome);

using FinderProgressSink = std::function<void(const FinderProgress&)>;

// One search on the connected gateway. The worker is held from construction
// to destruction: the gateway's settings are the finder's meanwhile. Run on
// one thread at a time; the stop is the caller's own (the shared stop flag
// is obeyed as always), and ends the search after the try that runs.
class SettingsFinder {
  public:
    SettingsFinder(ParamContext& context, const std::atomic<std::uint32_t>& stop);
    SettingsFinder(const SettingsFinder&) = delete;
    SettingsFinder& operator=(const SettingsFinder&) = delete;

    // Reads the gateway's present settings, the ones put back at the end.
    // False when one could not be read; Search then writes nothing.
    bool ReadOriginal();
    const InstrumentLine& original() const { return original_; }

    FinderResult Search(const FinderRequest& request, const FinderProgressSink& progress = {});

    // Whether the gateway may hold other settings than its original ones.
    bool Changed() const;
    // Writes the original settings back where the gateway may hold others,
    // each read back; a plan with nothing in it when there are none. Not
    // ended by the finder's stop: a stopped search is put back too.
    WritePlanResult Restore();

  private:
    // Writes the settings that differ from those the gateway holds.
    WritePlanResult Give(const InstrumentLine& line, const std::atomic<std::uint32_t>* stop);
    // One test read of the register under the settings the gateway holds.
    TryOutcome TestRead(std::uint16_t registerAddress, FinderResult& result);

    ParamContext& context_;
    const std::atomic<std::uint32_t>& stop_;
    WorkerHold hold_;
    bool originalRead_ = false;
    InstrumentLine original_;
    // What the gateway was confirmed to hold, each setting; nothing after a
    // write that was not confirmed.
    std::array<std::optional<std::uint32_t>, kInstrumentLineRows> held_{};
};

}  // namespace kvx
