#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/exchange.h"
#include "model/param_context.h"
#include "model/param_table.h"
#include "model/param_value.h"

namespace kvx {

// Every write to the device goes through a plan: a page's apply, the batch
// download, the download of differences and the command line's set and
// download. A plan is built from typed values (never read back out of a
// control), groups them by the command that carries them, checks each
// command's payload whole before anything is sent (a date is one value),
// checks that the device answering is the one identified, sends each command
// once, and reads every written parameter back to compare it.

// One value the user chose for a parameter.
struct PlannedValue {
    std::size_t row = 0;
    Candidate candidate;  // the value and whether it fits its field
    std::string typed;    // as the user typed it or the file held it, for messages
};

// What became of one planned parameter.
enum class WriteVerdict : std::uint8_t {
    Confirmed,    // written and read back equal
    Differs,      // written, but the device holds another value
    Unverified,   // written, and the read-back got no answer
    Refused,      // the device refused the command (reason in the exchange)
    NotAnswered,  // the command got no answer, and the read-back shows the old value or none
    Invalid,      // the value (or its command's payload) cannot be sent: nothing was
    NotSent,      // the plan ended before its command (a stop, write protection, ...)
};

// Why a plan ended before its last command.
enum class PlanEnd : std::uint8_t {
    Completed,
    Stopped,         // a stop was requested
    WriteProtected,  // the device refused a write with code 7
    DeviceSilent,    // three commands in a row got no answer
    WrongDevice,     // another device answers at the poll address
    NoDevice,        // nothing answers at the poll address
    DeviceBusy,      // the device stayed busy through every identification attempt
};

// Why a parameter was not written, or what the device remarked on a write
// it carried out; WriteReasonText puts it in words.
enum class WriteReason : std::uint8_t {
    None,
    ReadOnly,          // a parameter that is never written
    InvalidValue,      // its value does not fit (the problem says why)
    InvalidBeside,     // another value of its command does not fit
    NoSuchDateBeside,  // it travels with date parts that make no date
    OtherNotWritten,   // a value its request carries failed to be written before
    PvUnitUnread,      // the PV's new unit could not be read before its range
    AddressTaken,      // another device answers at the poll address planned
    RequestNotBuilt,   // the request could not be made
    DeviceRefused,     // the device refused the command (the exchange says how)
    ExchangeFailed,    // no usable answer (the exchange says what happened)
    DeviceRemark,      // written; the device answered with a warning
    ReadBackDiffers,   // written, but the device holds another value
};

struct WrittenParameter {
    std::size_t row = 0;
    WriteVerdict verdict = WriteVerdict::NotSent;
    ValueProblem problem = ValueProblem::None;  // for Invalid
    ExchangeResult exchange;                    // the write command's outcome
    std::string typed;                          // as the user typed it, for messages
    std::string wanted;                         // the planned value as a control shows it
    std::string held;                           // what the read-back found, when it answered
    WriteReason reason = WriteReason::None;
};

// Why the parameter was not written (or the device's remark), in words and
// by its label ("阻尼：设备拒绝（响应码 7：设备处于写保护状态）") or, in
// English, by its key; empty for none.
std::string WriteReasonText(const WrittenParameter& parameter,
                            Language language = Language::Chinese);

struct WritePlanResult {
    std::vector<WrittenParameter> parameters;
    PlanEnd end = PlanEnd::Completed;
    std::size_t commandsSent = 0;  // write commands, each counted once

    std::size_t Count(WriteVerdict verdict) const;
    // Every planned parameter confirmed by its read-back (vacuously, none planned).
    bool AllConfirmed() const;
};

struct WritePlanOptions {
    // Read every written parameter back and compare (the default).
    bool readBack = true;
    // The pages show what was written and read back. Off for the batch
    // download: the device variables share one set of controls.
    bool showOnControls = true;
    // A poll address that differs from the connected one is written only
    // when asked for.
    bool movePollAddress = true;
    // Told after each command and each read-back: done of total steps.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // A stop of the caller's own, obeyed like the shared stop flag: a plan
    // run while the worker is held must not stop the worker too.
    const std::atomic<std::uint32_t>* stop = nullptr;
};

class WritePlan {
  public:
    explicit WritePlan(ParamContext& context) : context_(context) {}

    // A typed value (a page's, the command line's): refused with its
    // problem when it does not fit.
    void Add(std::size_t row, std::string_view typed);
    // A value from a storage block (a configuration file): checked like one.
    void Add(std::size_t row, const ParamValue& value);
    // A value whose check is already made.
    void Add(PlannedValue value);

    const std::vector<PlannedValue>& values() const { return values_; }

    // Sends the plan to the connected device and reads it back. Run on the
    // thread that drives the engine, with the worker held or in its place.
    WritePlanResult Execute(const WritePlanOptions& options = {});

  private:
    ParamContext& context_;
    std::vector<PlannedValue> values_;
};

// The writable rows whose values travel in the same request as `row`'s: a
// write sends its command's whole payload, so the device's values of the
// others must be known first (a date's parts, the range beside its unit).
// `row` among them; none for a row that is not written.
std::vector<std::size_t> PayloadRows(const ParamContext& context, std::size_t row);

// The writable parameters of a group whose control text differs from what
// the device last reported, parsed as typed: what the page's apply sends.
WritePlan PlanFromControls(ParamContext& context, std::int32_t group);

// The given rows' values from the blocks (a configuration file).
WritePlan PlanFromBlocks(ParamContext& context, const StorageBlocks& blocks,
                         std::span<const std::size_t> rows);

// The writable rows a batch download writes, in the order it writes them:
// the device variables from the last valid one down, the gateway settings,
// the PV configuration, the device information.
std::vector<std::size_t> BatchDownloadRows(const StorageBlocks& blocks);

// The rows a download of the differences writes: those differing, in the
// batch download's order; the PV range beside any change of a unit or of the
// PV mapping, since the device converts its range into the new unit and
// would no longer hold the file's range (after a change of the mapping, the
// PV's unit and range follow it: the new variable brings its own unit); and
// every value of a device
// variable the file makes valid beyond the `variablesRead` the device had
// when it was read, since nobody read, so nobody compared, what the device
// holds for it.
std::vector<std::size_t> DifferenceDownloadRows(const StorageBlocks& file,
                                                std::span<const std::size_t> differing,
                                                std::int32_t variablesRead);

// Log lines for the technician: one for each parameter not confirmed (or
// confirmed with the device's remark), then why the plan ended early. Each
// caller adds its own summary. Texts in the tool's language.
std::vector<std::string> DescribeWriteResult(const WritePlanResult& result,
                                             Language language = Language::Chinese);

// The summary alone: "参数写入全部成功，已回读确认（3 项）" or what went wrong.
std::string WriteSummary(const WritePlanResult& result, Language language = Language::Chinese);

// Stable names for scripts and traces: "confirmed", "not_answered", ...;
// "completed", "write_protected", ...
std::string_view WriteVerdictName(WriteVerdict verdict);
std::string_view PlanEndName(PlanEnd end);
// The parameters the device was not confirmed to hold, by label:
// "未确认写入的参数（2/40）：位号、阻尼"; empty when every one was.
std::string NotWrittenText(const WritePlanResult& result);

}  // namespace kvx
