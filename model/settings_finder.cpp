/*
 * Searches for the serial line settings (baud, parity, stop bits and slave address) under which
 * the gateway reaches its instrument. ReadOriginal must run first: it reads the gateway's four
 * settings from their parameter rows and keeps them both as the original and as held_, the values
 * the gateway is believed to hold. Search then walks the candidates from FinderCandidates. For
 * each one, Give writes only the settings that differ from held_, and TestRead tries a
 * holding-register read, stopping at the first answer or exception. Restore writes the original
 * back. The free functions render settings and results as Chinese or English text, or as fixed
 * names.
 */
#include "model/settings_finder.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "model/enum_tables.h"
#include "model/modbus_test.h"
#include "model/param_keys.h"
#include "model/param_read_write.h"
#include "model/register_explorer.h"
#include "model/register_reading.h"

namespace kvx {
namespace {

// The settings' parameter keys, in the order of InstrumentLine.
constexpr std::array<std::string_view, kInstrumentLineRows> kLineKeys = {
    "modbus.address", "modbus.baud", "modbus.parity", "modbus.stop_bits"};

// Baud rate codes, the common rates of instruments first; a code the list
// lacks comes after them.
constexpr std::uint32_t kBaudsByLikelihood[] = {3, 4, 6, 8, 7, 2, 1, 0, 5};
// None (the instruments' usual default), even (Modbus's own default), odd.
constexpr std::uint32_t kParitiesByLikelihood[] = {0, 2, 1};
constexpr std::uint32_t kStopBitsByLikelihood[] = {1, 2};

// code is the parity setting's value; name is what ParityName and ParityOfName map to and from;
// words are InstrumentLineText's phrases, one per language.
struct ParityRow {
    std::uint32_t code;
    std::string_view name;
    std::array<std::string_view, kLanguageCount> words;
};
constexpr ParityRow kParities[] = {
    {0, "none", {"无校验", "no parity"}},
    {1, "odd", {"奇校验", "odd parity"}},
    {2, "even", {"偶校验", "even parity"}},
};

// Test status 5 carries the instrument's exception code, one of these; any
// other value means the gateway heard something it could not read.
constexpr std::int64_t kFirstExceptionCode = 1;
constexpr std::int64_t kLastExceptionCode = 11;
// The test status whose value carries the instrument's exception code, or an unreadable reply.
constexpr std::uint8_t kDataErrorStatus = 5;

// clang-format off
constexpr std::array<std::string_view, kLanguageCount> kFoundValue = {
    "找到仪表：%s（寄存器 %u 的值为 %s）",
    "instrument found: %s (register %u reads %s)"};
// The Chinese pattern names the exception before the register, so FinderResultText passes the two
// arguments in a different order for each language.
constexpr std::array<std::string_view, kLanguageCount> kFoundException = {
    "找到仪表：%s（仪表以异常码 %lld 回答寄存器 %u：地址与串口设置正确，寄存器不可读）",
    "instrument found: %s (it answered register %u with exception %lld: the address and "
    "the line are right, the register is not)"};
constexpr std::array<std::string_view, kLanguageCount> kNotFound = {
    "未找到仪表：%zu 种设置均无应答",
    "no instrument found: none of the %zu settings got an answer"};
constexpr std::array<std::string_view, kLanguageCount> kStopped = {
    "查找已停止（已试 %zu / %zu 种设置）",
    "search stopped after %zu of %zu settings"};
constexpr std::array<std::string_view, kLanguageCount> kNotRead = {
    "无法读取网关当前的Modbus设置，未做任何更改",
    "the gateway's present Modbus settings could not be read; nothing was changed"};
constexpr std::array<std::string_view, kLanguageCount> kWriteFailed = {
    "网关未接受设置 %s：%s",
    "the gateway did not take %s: %s"};
constexpr std::array<std::string_view, kLanguageCount> kGatewayFailed = {
    "网关的Modbus测试命令失败，错误代码：%d",
    "the gateway's Modbus test command failed, status %d"};
// clang-format on

// The line time of the tries of one kind so far.
struct TryTimes {
    // Total milliseconds of these tries, averaged per try for the time-left estimate.
    std::uint64_t ms = 0;
    std::uint64_t tries = 0;
};

// The pattern's data() is handed to snprintf, so it must end in a terminator, as these literals
// do; longer results are cut to 511 characters.
std::string Format(std::string_view pattern, auto... arguments) {
    std::array<char, 512> text{};
    std::snprintf(text.data(), text.size(), pattern.data(), arguments...);
    return text.data();
}

std::size_t Rank(std::span<const std::uint32_t> likely, std::uint32_t code) {
    // A code missing from `likely` ranks likely.size(), after every listed code:
    // Rank(kBaudsByLikelihood, 9) is 9.
    return static_cast<std::size_t>(std::find(likely.begin(), likely.end(), code) - likely.begin());
}

// The codes to try, each once: the present one first, then by likelihood.
std::vector<std::uint32_t> Ordered(std::vector<std::uint32_t> codes, std::uint32_t present,
                                   std::span<const std::uint32_t> likely) {
    if (codes.empty()) {
        // An empty request list leaves that setting unvaried: only the present code is tried.
        return {present};
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::stable_sort(codes.begin(), codes.end(), [&](std::uint32_t a, std::uint32_t b) {
        // The key is (not present, rank), so the present code comes first and the rest follow by
        // likelihood; the stable sort keeps unlisted codes in ascending order. Present 4 with
        // codes {0,4,8,9} gives 4, 8, 0, 9.
        return std::pair(a != present, Rank(likely, a)) < std::pair(b != present, Rank(likely, b));
    });
    return codes;
}

// The address is left out because it varies separately, in the second pass of FinderCandidates.
std::size_t Differences(const InstrumentLine& a, const InstrumentLine& b) {
    return (a.baud != b.baud ? 1u : 0u) + (a.parity != b.parity ? 1u : 0u) +
           (a.stopBits != b.stopBits ? 1u : 0u);
}

std::array<std::uint32_t, kInstrumentLineRows> Settings(const InstrumentLine& line) {
    return {line.address, line.baud, line.parity, line.stopBits};
}

std::uint32_t Held(ParamContext& context, std::size_t row) {
    // blockMutex guards context.values, which other threads also use.
    std::lock_guard lock(context.blockMutex);
    return static_cast<std::uint32_t>(context.values[row].current.value);
}

bool IsException(std::int64_t value) {
    return value >= kFirstExceptionCode && value <= kLastExceptionCode;
}

}  // namespace

std::array<std::size_t, kInstrumentLineRows> InstrumentLineRows() {
    std::array<std::size_t, kInstrumentLineRows> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A key with no row maps to row 0.
        rows[i] = RowOfKey(kLineKeys[i]).value_or(0);
    }
    return rows;
}

std::string_view ParityName(std::uint32_t code) {
    for (const ParityRow& row : kParities) {
        if (row.code == code) {
            return row.name;
        }
    }
    return {};
}

std::optional<std::uint32_t> ParityOfName(std::string_view name) {
    for (const ParityRow& row : kParities) {
        if (row.name == name) {
            return row.code;
        }
    }
    return std::nullopt;
}

std::string InstrumentLineText(const InstrumentLine& line, Language language) {
    // Starts from the enum table's text; the finder's own words replace it for the three known
    // parity codes.
    std::string parity = EnumToText(line.parity, ENUM_PARITY);
    for (const ParityRow& row : kParities) {
        if (row.code == line.parity) {
            parity = row.words[ColumnOf(language)];
        }
    }
    const std::string baud = EnumToText(line.baud, ENUM_BAUDRATE);
    if (language == Language::English) {
        return "address " + std::to_string(line.address) + ", " + baud + " baud, " + parity + ", " +
               std::to_string(line.stopBits) + " stop bit" + (line.stopBits == 1 ? "" : "s");
    }
    return "地址 " + std::to_string(line.address) + "，" + baud + "，" + parity + "，" +
           EnumToText(line.stopBits, ENUM_STOP_BITS);
}

std::vector<InstrumentLine> FinderCandidates(const InstrumentLine& present,
                                             const FinderRequest& request) {
    std::vector<InstrumentLine> lines;
    for (const std::uint32_t baud : Ordered(request.bauds, present.baud, kBaudsByLikelihood)) {
        for (const std::uint32_t parity :
             Ordered(request.parities, present.parity, kParitiesByLikelihood)) {
            for (const std::uint32_t stop :
                 Ordered(request.stopBits, present.stopBits, kStopBitsByLikelihood)) {
                lines.push_back({present.address, baud, parity, stop});
            }
        }
    }
    // Fewest settings changed first; among equals, the order above.
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const InstrumentLine& a, const InstrumentLine& b) {
                         // The sort is stable, so among lines with the same number of changes the
                         // baud, parity, stop-bit order above is kept. With present (4,0,1), line
                         // (4,0,1) comes first, then the one-change lines such as (4,0,2) and
                         // (8,0,1).
                         return Differences(a, present) < Differences(b, present);
                     });
    // The requested range is clamped to the slave address range; if first ends up above last, the
    // address loop adds nothing.
    const std::uint32_t first = std::max(request.firstAddress, kFirstSlaveAddress);
    const std::uint32_t last = std::min(request.lastAddress, kLastSlaveAddress);
    const bool presentInRange = present.address >= first && present.address <= last;
    std::vector<InstrumentLine> candidates;
    // Every line is tried at the present address first, then each line at every other address.
    // With present address 2 and range 1..3, the order is L1@2 … Ln@2, L1@1, L1@3, L2@1, L2@3, and
    // so on.
    if (presentInRange) {
        candidates = lines;
    }
    // Within a line setting only the address changes from one try to the
    // next: one write each.
    for (const InstrumentLine& line : lines) {
        for (std::uint32_t address = first; address <= last; ++address) {
            if (address != present.address) {
                candidates.push_back({address, line.baud, line.parity, line.stopBits});
            }
        }
    }
    return candidates;
}

std::string FinderResultText(const FinderResult& result, Language language) {
    const std::size_t column = ColumnOf(language);
    switch (result.end) {
        case FinderEnd::Found: {
            const std::string line =
                InstrumentLineText(result.found.value_or(InstrumentLine{}), language);
            if (result.answer == TryOutcome::Exception) {
                return language == Language::English
                           ? Format(kFoundException[column], line.c_str(), result.registerAddress,
                                    static_cast<long long>(result.value))
                           : Format(kFoundException[column], line.c_str(),
                                    static_cast<long long>(result.value), result.registerAddress);
            }
            // The value is cut to 16 bits and shown in hexadecimal, as the explorer shows
            // registers.
            return Format(kFoundValue[column], line.c_str(), result.registerAddress,
                          RegisterHexText(static_cast<std::uint16_t>(result.value)).c_str());
        }
        case FinderEnd::NotFound:
            return Format(kNotFound[column], result.candidates);
        case FinderEnd::Stopped:
            return Format(kStopped[column], result.tries, result.candidates);
        case FinderEnd::NotRead:
            return std::string(kNotRead[column]);
        case FinderEnd::WriteFailed:
            return Format(kWriteFailed[column], InstrumentLineText(result.tried, language).c_str(),
                          WriteSummary(result.failedWrite, language).c_str());
        case FinderEnd::GatewayFailed:
            break;
    }
    // GatewayFailed, and any value outside the enum, reports the failed command's HART status.
    return Format(kGatewayFailed[column], static_cast<int>(result.hartStatus));
}

std::string_view FinderEndName(FinderEnd end) {
    switch (end) {
        case FinderEnd::Found:
            return "found";
        case FinderEnd::NotFound:
            return "not_found";
        case FinderEnd::Stopped:
            return "stopped";
        case FinderEnd::NotRead:
            return "not_read";
        case FinderEnd::WriteFailed:
            return "write_failed";
        case FinderEnd::GatewayFailed:
            break;
    }
    return "gateway_failed";
}

std::string_view TryOutcomeName(TryOutcome outcome) {
    switch (outcome) {
        case TryOutcome::Answered:
            return "answered";
        case TryOutcome::Exception:
            return "exception";
        case TryOutcome::Timeout:
            return "timeout";
        case TryOutcome::Garbled:
            return "garbled";
        case TryOutcome::NoAnswer:
            return "no_answer";
        case TryOutcome::NotWritten:
            break;
    }
    return "not_written";
}

SettingsFinder::SettingsFinder(ParamContext& context, const std::atomic<std::uint32_t>& stop)
    : context_(context), stop_(stop), hold_(context.shared) {}

bool SettingsFinder::ReadOriginal() {
    const auto rows = InstrumentLineRows();
    std::array<std::uint32_t, kInstrumentLineRows> settings{};
    // Each reply read afresh, once: the settings share the gateway's replies.
    std::map<std::size_t, bool> readers;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A stop makes a read answer true without reading.
        if (context_.stopRequested() || !ReadThroughReader(context_, rows[i], false, readers)) {
            return false;
        }
        // After a successful read, the row's current value holds the gateway's setting.
        settings[i] = Held(context_, rows[i]);
    }
    // The four settings are in kLineKeys order: address, baud, parity, stop bits.
    original_ = {settings[0], settings[1], settings[2], settings[3]};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        held_[i] = settings[i];
    }
    originalRead_ = true;
    return true;
}

bool SettingsFinder::Changed() const {
    // An entry of held_ reset to unknown compares unequal to any setting, so it counts as changed
    // and Restore writes it again.
    const auto settings = Settings(original_);
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (held_[i] != settings[i]) {
            return true;
        }
    }
    return false;
}

WritePlanResult SettingsFinder::Give(const InstrumentLine& line,
                                     const std::atomic<std::uint32_t>* stop) {
    const auto rows = InstrumentLineRows();
    const auto settings = Settings(line);
    WritePlan plan(context_);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Only settings unlike the held ones are written, and unknown ones are always written.
        // Held (1,4,0,1) with line (1,8,0,1) writes only the baud.
        if (held_[i] != settings[i]) {
            ParamValue value;
            value.value = settings[i];
            plan.Add(rows[i], value);
        }
    }
    if (plan.values().empty()) {
        // With nothing to write, the empty result has no parameters, and Search does not count the
        // try's time toward its estimate.
        return {};
    }
    WritePlanOptions options;
    options.showOnControls = false;
    options.stop = stop;
    WritePlanResult result = plan.Execute(options);
    for (const WrittenParameter& parameter : result.parameters) {
        // Maps the written row back to its index among the four settings.
        const auto at = static_cast<std::size_t>(
            std::find(rows.begin(), rows.end(), parameter.row) - rows.begin());
        switch (parameter.verdict) {
            case WriteVerdict::Confirmed:
                // Only a confirmed write updates held_; a refused, invalid or unsent one leaves
                // the old value standing as held.
                held_[at] = settings[at];
                break;
            case WriteVerdict::Refused:
            case WriteVerdict::Invalid:
            case WriteVerdict::NotSent:
                break;
            default:
                // The gateway may hold either value, or another.
                held_[at].reset();
                break;
        }
    }
    return result;
}

TryOutcome SettingsFinder::TestRead(std::uint16_t registerAddress, FinderResult& result) {
    // Reads one holding register as a lone raw register and copies the test status, value and HART
    // status into the result, so the result keeps the last try's details however Search ends.
    const ReadTestAnswer answer = RunReadTestHeld(context_, MODBUS_READ_HOLDING_REGISTER,
                                                  registerAddress, kRawRegisterDataType, 0);
    result.testStatus = answer.testStatus;
    result.value = answer.value;
    result.hartStatus = answer.hartStatus;
    switch (answer.outcome) {
        case AddressOutcome::Read:
            return TryOutcome::Answered;
        case AddressOutcome::IllegalAddress:
            return TryOutcome::Exception;
        case AddressOutcome::Timeout:
            return TryOutcome::Timeout;
        case AddressOutcome::TestFailed:
            if (answer.testStatus != kDataErrorStatus) {
                return TryOutcome::NoAnswer;
            }
            // Value 2 is an instrument exception, so the line is right; 0 or 12 cannot be an
            // exception code and counts as Garbled.
            return IsException(answer.value) ? TryOutcome::Exception : TryOutcome::Garbled;
        case AddressOutcome::SendFailed:
        case AddressOutcome::ResultFailed:
            break;
    }
    return TryOutcome::NotWritten;  // not reached as a try's outcome: the caller ends
}

FinderResult SettingsFinder::Search(const FinderRequest& request,
                                    const FinderProgressSink& progress) {
    FinderResult result;
    result.original = original_;
    result.registerAddress = request.registerAddress;
    // Without a successful ReadOriginal, nothing is written and the search ends as NotRead.
    if (!originalRead_) {
        result.end = FinderEnd::NotRead;
        return result;
    }
    const std::vector<InstrumentLine> candidates = FinderCandidates(original_, request);
    result.candidates = candidates.size();
    const std::uint64_t start = context_.engine.tickMs();
    // Either the caller's stop flag or the context's stop request ends the search.
    const auto stopped = [this] { return stop_.load() != 0 || context_.stopRequested(); };
    // The time left from the tries that wrote settings: the first, on the
    // settings the gateway holds, writes nothing and costs a third as much.
    TryTimes writing;
    for (const InstrumentLine& line : candidates) {
        // Elapsed time is set before the stop check, so a Stopped result reports it.
        result.elapsedMs = context_.engine.tickMs() - start;
        if (stopped()) {
            result.end = FinderEnd::Stopped;
            return result;
        }
        if (progress) {
            FinderProgress step{result.tries, candidates.size(), line, result.elapsedMs, {}};
            if (writing.tries > 0) {
                // Integer average per writing try times the tries left: 3000 ms over 2 tries, with
                // 10 candidates and 4 tries done, gives 1500 * 6 = 9000 ms.
                step.msLeft = writing.ms / writing.tries * (candidates.size() - result.tries);
            }
            progress(step);
        }
        result.tried = line;
        const std::uint64_t tryStart = context_.engine.tickMs();
        const WritePlanResult written = Give(line, &stop_);
        // The try is counted before any skip, so lines the gateway refuses count as tries.
        ++result.tries;
        // Only tries that wrote feed the estimate; the first try on the held settings writes
        // nothing.
        const bool wrote = !written.parameters.empty();
        if (!written.AllConfirmed()) {
            // A plan that completed with every parameter refused, invalid or confirmed leaves
            // nothing uncertain: the gateway simply cannot take this line. Anything else, such as
            // a stop or a write of unknown fate, ends the search.
            const bool refused = written.end == PlanEnd::Completed &&
                                 written.Count(WriteVerdict::Refused) +
                                         written.Count(WriteVerdict::Invalid) +
                                         written.Count(WriteVerdict::Confirmed) ==
                                     written.parameters.size();
            if (refused) {
                continue;  // settings the gateway cannot take: the next
            }
            result.end =
                written.end == PlanEnd::Stopped ? FinderEnd::Stopped : FinderEnd::WriteFailed;
            result.failedWrite = written;
            result.elapsedMs = context_.engine.tickMs() - start;
            return result;
        }
        const TryOutcome outcome = TestRead(request.registerAddress, result);
        result.elapsedMs = context_.engine.tickMs() - start;
        if (wrote) {
            writing.ms += context_.engine.tickMs() - tryStart;
            ++writing.tries;
        }
        // Any failed send or result command ends the search; a stop during the test reports
        // Stopped instead.
        if (result.hartStatus != STATUS_SUCCESS) {
            result.end = stopped() ? FinderEnd::Stopped : FinderEnd::GatewayFailed;
            return result;
        }
        // An exception reply also comes from the instrument, so it proves the address and line as
        // much as a value does.
        if (outcome == TryOutcome::Answered || outcome == TryOutcome::Exception) {
            result.end = FinderEnd::Found;
            result.found = line;
            result.answer = outcome;
            return result;
        }
    }
    // Search never restores: the gateway is left on the last line written until Restore is called.
    result.end = FinderEnd::NotFound;
    return result;
}

WritePlanResult SettingsFinder::Restore() {
    // Nothing to restore if the original was never read or the held settings still match it.
    if (!originalRead_ || !Changed()) {
        return {};
    }
    // Unlike the tries in Search, no stop flag is passed to the write.
    return Give(original_, nullptr);
}

}  // namespace kvx
