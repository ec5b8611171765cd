#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/variable_store.h"
#include "model/param_context.h"
#include "model/param_value.h"

namespace kvx {

// Moves one parameter between the device, the engine's store, its binding,
// its storage field and its control, as its row of ParamTable says. Rows are
// indices into ParamTable; a row past the last parameter row fails. Run on the
// thread that drives the engine (the worker or the batch download).

// Follow-up code of the read that refreshes the gateway page's unit lists.
inline constexpr std::int32_t kRefreshUnitListsCode = 10;

// The command number a row names, for the gateway's device revision: 129 and
// 130 become 190 and 191 from revision 2 on.
std::int32_t RowCommandNumber(std::int32_t tableNumber, std::uint8_t deviceRevision);

// Fetches the value: from the store when a copy is there (process values:
// one no older than 500 ms) unless `force`, otherwise with the row's read
// command in up to four attempts. Keeps it in the binding and its field and,
// with `show`, puts it into the control. A row without a command of its own
// takes what the store holds and otherwise keeps, stores and shows its
// previous value. False when no device is connected or the four attempts
// failed (binding, field and control unchanged); true without touching the
// binding when a stop is requested.
// The PV unit's row: its drop-down list on the configuration page.
inline constexpr std::size_t kPvUnitRow = 19;

bool ReadParameter(ParamContext& context, std::size_t row, bool show, bool force);

// How ReadRow ended. A device that refuses a read is there and answering:
// a round of reads goes on with the rows it can serve.
enum class RowRead : std::uint8_t {
    Read,            // as ReadParameter's true
    NotImplemented,  // the device answered 64: it does not know the command
    Refused,         // another considered answer without the value
    Failed,          // no device, or no usable answer in four attempts
};

// ReadParameter, telling a refusal from a failure.
RowRead ReadRow(ParamContext& context, std::size_t row, bool show, bool force);

// A fresh read of a row within a round of reads: a row another row's reply
// fills is read by forcing that row's command (not shown), once a round
// (`readers` keeps each reader row's outcome), so that a failed reply leaves
// every row it fills unread instead of re-taking what an old reply left in
// the store.
bool ReadThroughReader(ParamContext& context, std::size_t row, bool show,
                       std::map<std::size_t, bool>& readers);
// Opens such a round on a store cleared just before it (kvxctl's
// identification): a reader whose whole reply this connection already brought
// (the tag, descriptor and date of the identification's command 13) is taken
// from the store instead of being asked again.
void TakeRepliesInStore(ParamContext& context, const std::vector<std::size_t>& rows,
                        std::map<std::size_t, bool>& readers);

// True when ReadParameter without `force` would send the row's read command:
// the row has one and the store holds no copy current enough to serve it.
bool ReadWouldSend(const ParamContext& context, std::size_t row);

// Takes the value from the control (from the storage field while the batch
// download runs) and sends it with the row's write command when it changed,
// or always with `writeEvenIfUnchanged` or during the download; with
// `stageOnly` it only puts the value into the store. True on success and when
// there was nothing to send or a stop was requested. False when no device is
// connected, when the value does not fit its field (logged with the
// parameter's label) or the device refused it four times; then the control
// shows the binding's value again and the store holds what it held before.
bool WriteParameter(ParamContext& context, std::size_t row, bool writeEvenIfUnchanged,
                    bool stageOnly);

// What a variable holds, without its name.
struct VarContent {
    std::array<std::uint8_t, kVarValueCapacity> value{};
    std::uint64_t timeStamp = 0;
    bool valid = false;
};

// A value put into the store's request variable of its row's write command
// (the scratch variable of its type for an indexed row), and what that
// variable held before: a command that fails puts it back, so that nothing
// is later served as if the device held it.
struct StagedValue {
    std::size_t row = 0;
    ParamValue value;
    std::string_view variable;  // a name the table or the scratch variables give: always there
    StoreBytes bytes;
    // The variable's content before, to put back; nothing when it did not exist.
    std::optional<VarContent> before;
};

// Stages the value without sending anything; nothing when the row has no
// value to stage or the store refuses its size.
std::optional<StagedValue> StageValue(ParamContext& context, std::size_t row,
                                      const ParamValue& value);
// Puts the variable back as it was before StageValue.
void UnstageValue(ParamContext& context, const StagedValue& staged);
// The device carried the write out: the binding takes the value in the form
// the device holds (packed ASCII is upper case whatever was typed), and with
// `keepInBlock` its field and control too.
void AcceptValue(ParamContext& context, const StagedValue& staged, bool keepInBlock);

// After a PV unit write (or a unit write of the device variable mapped to
// PV): replaces the follow-up queue with reads of the range values and of the
// unit on the other side.
void QueueFollowUps(ParamContext& context, std::size_t row);

// The row whose read command brings this row's value: itself, or the row
// before it whose reply fills it.
std::size_t ReaderRowOf(std::size_t row);
// A row whose reply fills the rows after it, and one of those has no value in
// the store (another connection's, or a reply that failed): taking this row
// from the store would leave them unread.
bool StoreLacksReplyOf(const ParamContext& context, std::size_t row);
// Where the unit of the device variable mapped to PV is held: writing that
// unit changes PV's unit on the device.
StorageField PvVariableUnitField(ParamContext& context);

}  // namespace kvx
