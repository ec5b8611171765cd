/*
 * Sets the loop current through SetLoopCurrent, either to a chosen value or to kLeaveFixedCurrent,
 * and records each attempt as a step of kLoopTestProcedure. A success records a fixed outcome
 * text, a failure the status formatted into the error template, and the status is returned
 * unchanged.
 */
#include "model/loop_test.h"

#include <string>

#include "model/device_actions.h"
#include "model/number_text.h"
#include "model/status_message.h"

namespace kvx {
namespace {

constexpr const char* kFixedOutcome = "输出已固定";
constexpr const char* kLeftOutcome = "已退出，回路电流恢复正常";

void RecordPoint(ParamContext& context, std::string point, CommStatus status,
                 const char* doneOutcome, const char* errorFormat) {
    // Both kinds of point format their error with kFixedCurrentCommand, because leaving goes
    // through the same SetLoopCurrent call.
    context.record.RecordStep(kLoopTestProcedure, std::move(point), {},
                              status == STATUS_SUCCESS
                                  ? std::string(doneOutcome)
                                  : FormatStatus(errorFormat, kFixedCurrentCommand, status));
}

}  // namespace

CommStatus FixLoopTestCurrent(ParamContext& context, float milliamperes) {
    const CommStatus status = SetLoopCurrent(context, milliamperes);
    RecordPoint(context, ShownNumber(milliamperes) + " mA", status, kFixedOutcome,
                kFixedCurrentError);
    return status;
}

CommStatus LeaveLoopTest(ParamContext& context) {
    const CommStatus status = SetLoopCurrent(context, kLeaveFixedCurrent);
    // No current is shown for leaving, so the point is left empty.
    RecordPoint(context, {}, status, kLeftOutcome, kLeaveFixedCurrentError);
    return status;
}

}  // namespace kvx
