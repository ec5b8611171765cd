/*
 * Zeroes the PV through SetPvZero and records the step: "完成" on success, otherwise the formatted
 * error with its command and status. The status is returned as SetPvZero gave it.
 */
#include "model/pv_zero.h"

#include <string>

#include "model/device_actions.h"
#include "model/status_message.h"

namespace kvx {
namespace {

constexpr const char* kZeroedOutcome = "完成";

}  // namespace

CommStatus ZeroPv(ParamContext& context) {
    const CommStatus status = SetPvZero(context);
    context.record.RecordStep(kPvZeroProcedure, {}, {},
                              status == STATUS_SUCCESS
                                  ? std::string(kZeroedOutcome)
                                  : FormatStatus(kPvZeroError, PvZeroCommand(context), status));
    return status;
}

}  // namespace kvx
