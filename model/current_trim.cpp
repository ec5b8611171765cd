/*
 * Runs the 4 and 20 mA output trims and the 8, 12 and 16 mA fine calibrations against a reference
 * meter, and records each run's outcome as a procedure step. Each run fixes the output with
 * command 40 and then loops. It asks for the meter's reading, which is refused and asked again if
 * it lies outside 10 % of the point, sends that reading as the correction, and asks whether the
 * meter now shows the point. The readings collect in a vector owned by the public entry point,
 * which passes them with the TrimResult to RecordOutcome. A WorkerHold on the shared state spans
 * the commands and is released before the closing message.
 */
#include "model/current_trim.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/device_actions.h"
#include "model/device_commands.h"
#include "model/exchange.h"
#include "model/number_text.h"
#include "model/param_context.h"
#include "model/status_message.h"
#include "session/user_prompts.h"
#include "session/worker_hold.h"

namespace kvx {
namespace {

constexpr const char* kCalibrationError = "校准出错，错误代码：%d";
// A trim's outcome as the commissioning report words it.
constexpr const char* kTrimConfirmed = "完成，参考仪表显示与输出一致";
constexpr const char* kTrimCancelled = "已取消";
// These are the values written to gateway parameter 28: 0 takes the gateway out of the calibration
// state, and 2 is held while a fine correction runs.
constexpr std::uint8_t kCalibrationIdle = 0;
constexpr std::uint8_t kFineCalibrating = 2;
// The margin is ten percent of the point either side: 0.4 mA at 4 mA, 1.2 mA at 12 mA and 2 mA at
// 20 mA.
constexpr double kMeasuredCurrentMargin = 0.10;

// Each row gives one output trim: the current it fixes, the command number that carries the
// reading, the confirmation question and the completion message.
struct TrimRow {
    TrimPoint point;
    float milliamperes;
    std::int32_t command;
    const char* question;
    const char* done;
};

// clang-format off
constexpr TrimRow kTrims[] = {
    {TrimPoint::Zero4mA,  4.0f,  45, "参考仪表显示的电流值是否等于4mA？",  "4mA校准完成！"},
    {TrimPoint::Gain20mA, 20.0f, 46, "参考仪表显示的电流值是否等于20mA？", "20mA校准完成！"},
};

// Holds only the messages of a fine point. The current comes from kFineCalibrationPoints, and the
// command number comes from kFineCalibrationCommand for the device revision.
struct FineRow {
    const char* question;
    const char* done;
};

// Indexed by the calibration point, as kFineCalibrationPoints.
constexpr FineRow kFinePoints[] = {
    {"参考仪表显示的电流值是否等于8mA？",  "8mA校准完成！"},
    {"参考仪表显示的电流值是否等于12mA？", "12mA校准完成！"},
    {"参考仪表显示的电流值是否等于16mA？", "16mA校准完成！"},
};
static_assert(std::size(kFinePoints) == std::size(kFineCalibrationPoints));
// clang-format on

const TrimRow& TrimOf(TrimPoint point) {
    // A point missing from the table falls back to the 4 mA row, so a reference is always
    // returned.
    for (const TrimRow& row : kTrims) {
        if (row.point == point) {
            return row;
        }
    }
    return kTrims[0];
}

std::optional<double> AskReading(UserPrompts& prompts, double pointMilliamperes) {
    return AskMeasuredCurrent(prompts, kMeasuredCurrentPrompt, pointMilliamperes);
}

bool AskMeterShowsPoint(UserPrompts& prompts, const char* question) {
    return prompts.AskYesNo(question, MessageIcon::None);
}

void ShowCalibrationError(UserPrompts& prompts, std::int32_t command, CommStatus status) {
    prompts.ShowError(FormatStatus(kCalibrationError, command, status));
}

CommStatus SendTrim(ParamContext& context, const TrimRow& trim, float reading) {
    // The reading goes into D_AO_LOOP, the variable SetLoopCurrent also fills with the fixed
    // current, so it is set immediately before this exchange.
    SetFloatVar(context.engine, "D_AO_LOOP", reading);
    // A trim corrects the output by the reading: sent twice, it corrects twice.
    return RunExchangeStatus(context, trim.command, {}, RetryWhen::NotCarriedOut);
}

CommStatus SendFineCorrection(ParamContext& context, int point, float reading) {
    // The point number 0..2 goes into INDEX_COMBINE as one byte and the reading into
    // FINE_CAL_CURRENT; these are the two request items of DoFineICal.
    const auto index = static_cast<std::uint8_t>(point);
    context.engine.SetVar("INDEX_COMBINE", std::span(&index, 1));
    SetFloatVar(context.engine, "FINE_CAL_CURRENT", reading);
    return RunExchangeStatus(context, kFineCalibrationCommand.For(context.deviceRevision()),
                             "DoFineICal", RetryWhen::NotCarriedOut);
}

TrimResult Failed(std::int32_t command, CommStatus status) {
    return {false, command, status};
}

// After a refused correction: out of fixed current mode and out of the
// calibration state, each failure shown.
void EndFailedFineCalibration(ParamContext& context, UserPrompts& prompts, CommStatus status) {
    // The command number is resolved for the device revision, so the message names the command
    // actually sent.
    ShowCalibrationError(prompts, kFineCalibrationCommand.For(context.deviceRevision()), status);
    // Fixed current is left first, whether or not the idle write that follows succeeds; this
    // call's status is not shown.
    SetLoopCurrent(context, kLeaveFixedCurrent);
    const CommStatus idle = WriteEnumParam28(context, kCalibrationIdle);
    if (idle != STATUS_SUCCESS) {
        ShowCalibrationError(prompts, kWriteParamCommand.For(context.deviceRevision()), idle);
        // After a refused idle write, the request to leave fixed current is sent once more.
        SetLoopCurrent(context, kLeaveFixedCurrent);
    }
}

TrimResult RunTrim(ParamContext& context, UserPrompts& prompts, const TrimRow& trim,
                   std::vector<double>& readings) {
    // The hold is taken before the first command and lasts until Release or the end of the
    // function.
    WorkerHold paused(context.shared);
    // A device that cannot fix its output ends the trim without a message.
    if (const CommStatus fixed = SetLoopCurrent(context, trim.milliamperes);
        fixed != STATUS_SUCCESS) {
        return Failed(kFixedCurrentCommand, fixed);
    }
    // Each pass sends one correction, and the loop ends only on confirmation, cancel or a refused
    // trim. Example: readings 4.052, then 4.003, then a yes leave readings {4.052, 4.003}.
    for (;;) {
        const std::optional<double> asked = AskReading(prompts, trim.milliamperes);
        // On cancel, fixed current mode is left and an empty result (command 0) is returned.
        // RecordOutcome records this as cancelled only if an earlier pass gave a reading.
        if (!asked) {
            SetLoopCurrent(context, kLeaveFixedCurrent);
            return {};
        }
        // The reading is kept before it is sent, so a refused trim still reports it.
        readings.push_back(*asked);
        const CommStatus status = SendTrim(context, trim, static_cast<float>(*asked));
        if (status != STATUS_SUCCESS) {
            ShowCalibrationError(prompts, trim.command, status);
            SetLoopCurrent(context, kLeaveFixedCurrent);
            return Failed(trim.command, status);
        }
        // A no repeats the ask-and-trim with the output still fixed at the point.
        if (AskMeterShowsPoint(prompts, trim.question)) {
            break;
        }
    }
    // Release is called before the completion message, which waits on the user. On the earlier
    // returns, `paused` simply ends with the function.
    paused.Release();
    prompts.ShowInformation(trim.done);
    return {true};
}

TrimResult RunFineCalibration(ParamContext& context, UserPrompts& prompts, int point,
                              std::vector<double>& readings) {
    // FineCalibrateCurrent, the only caller, has already checked that point lies in 0..2.
    const FineRow& fine = kFinePoints[point];
    WorkerHold paused(context.shared);
    if (const CommStatus fixed = SetLoopCurrent(context, kFineCalibrationPoints[point]);
        fixed != STATUS_SUCCESS) {
        return Failed(kFixedCurrentCommand, fixed);
    }
    // Entering the calibration state fails without a message too; the window
    // shows the output fixed.
    for (;;) {
        // Parameter 28 is set to 2 at the start of every pass, because each successful pass sets
        // it back to 0 after its correction.
        if (const CommStatus calibrating = WriteEnumParam28(context, kFineCalibrating);
            calibrating != STATUS_SUCCESS) {
            return Failed(kWriteParamCommand.For(context.deviceRevision()), calibrating);
        }
        const std::optional<double> asked = AskReading(prompts, kFineCalibrationPoints[point]);
        if (!asked) {
            // On cancel, both fixed current and the calibration state are left. Neither status is
            // looked at and nothing is shown.
            SetLoopCurrent(context, kLeaveFixedCurrent);
            WriteEnumParam28(context, kCalibrationIdle);
            return {};
        }
        readings.push_back(*asked);
        const CommStatus status = SendFineCorrection(context, point, static_cast<float>(*asked));
        // A refused correction is shown, and then fixed current and the calibration state are
        // undone.
        if (status != STATUS_SUCCESS) {
            EndFailedFineCalibration(context, prompts, status);
            return Failed(kFineCalibrationCommand.For(context.deviceRevision()), status);
        }
        // The idle value is written before the question, so the user judges the meter with the
        // gateway out of the calibration state.
        const CommStatus idle = WriteEnumParam28(context, kCalibrationIdle);
        if (idle != STATUS_SUCCESS) {
            ShowCalibrationError(prompts, kWriteParamCommand.For(context.deviceRevision()), idle);
            SetLoopCurrent(context, kLeaveFixedCurrent);
            return Failed(kWriteParamCommand.For(context.deviceRevision()), idle);
        }
        if (AskMeterShowsPoint(prompts, fine.question)) {
            break;
        }
    }
    paused.Release();
    prompts.ShowInformation(fine.done);
    return {true};
}

// "4.052, 4.003 mA": the reference meter's readings in the order given.
std::string ReadingsText(const std::vector<double>& readings) {
    std::string text;
    for (const double reading : readings) {
        // Readings are joined with ", ". No readings give an empty string with no unit.
        text += (text.empty() ? "" : ", ") + ShownNumber(reading);
    }
    return text.empty() ? text : text + " mA";
}

// The trim's outcome for the report, with every reading it was given: done,
// cancelled after a reading, or the error; nothing when it was cancelled
// before anything was sent.
void RecordOutcome(ParamContext& context, float milliamperes, const TrimResult& result,
                   const std::vector<double>& readings) {
    std::string outcome;
    // The checks run in order. Confirmation wins first. Next, a nonzero command marks a failure,
    // including a failed command 40 with no readings. Then a cancel after at least one reading
    // counts as cancelled. A cancel at the first prompt (command 0, no readings) records nothing.
    if (result.confirmed) {
        outcome = kTrimConfirmed;
    } else if (result.command != 0) {
        outcome = FormatStatus(kCalibrationError, result.command, result.status);
    } else if (!readings.empty()) {
        outcome = kTrimCancelled;
    } else {
        return;
    }
    // The procedure name and the point are both built from the same shown current, so trims and
    // fine calibrations read alike in the report.
    const std::string point = ShownNumber(milliamperes);
    context.record.RecordStep(point + "mA校准", point + " mA", ReadingsText(readings),
                              std::move(outcome));
}

}  // namespace

TrimResult TrimLoopCurrent(ParamContext& context, UserPrompts& prompts, TrimPoint point) {
    const TrimRow& trim = TrimOf(point);
    // The readings vector outlives the run, so RecordOutcome sees every reading, even from a run
    // that ended in an error.
    std::vector<double> readings;
    const TrimResult result = RunTrim(context, prompts, trim, readings);
    RecordOutcome(context, trim.milliamperes, result, readings);
    return result;
}

TrimResult FineCalibrateCurrent(ParamContext& context, UserPrompts& prompts, int point) {
    // An out-of-range point returns an empty result before anything is sent, and it is not
    // recorded.
    if (point < 0 || static_cast<std::size_t>(point) >= std::size(kFinePoints)) {
        return {};
    }
    std::vector<double> readings;
    const TrimResult result = RunFineCalibration(context, prompts, point, readings);
    RecordOutcome(context, kFineCalibrationPoints[point], result, readings);
    return result;
}

std::optional<TrimPoint> TrimPointAt(double milliamperes) {
    for (const TrimRow& row : kTrims) {
        // The comparison is exact. 4.0f and 20.0f are exactly representable, so 4.0 matches and
        // 4.01 does not.
        if (milliamperes == row.milliamperes) {
            return row.point;
        }
    }
    return std::nullopt;
}

std::optional<int> FineCalibrationPointAt(double milliamperes) {
    for (std::size_t point = 0; point < std::size(kFineCalibrationPoints); ++point) {
        // The comparison is exact against 8, 12 and 16, and the index found is the point number
        // FineCalibrateCurrent takes.
        if (milliamperes == kFineCalibrationPoints[point]) {
            return static_cast<int>(point);
        }
    }
    return std::nullopt;
}

float TrimCurrent(TrimPoint point) {
    return TrimOf(point).milliamperes;
}

MeasuredCurrentBand MeasuredCurrentBandAt(double pointMilliamperes) {
    // fabs keeps low below high even for a negative point. At 12 mA the margin is 1.2, which gives
    // a band of 10.8 to 13.2.
    const double margin = std::fabs(pointMilliamperes) * kMeasuredCurrentMargin;
    return {pointMilliamperes - margin, pointMilliamperes + margin};
}

std::string MeasuredCurrentRefusal(double reading, double pointMilliamperes) {
    const MeasuredCurrentBand band = MeasuredCurrentBandAt(pointMilliamperes);
    // snprintf limits the message to 255 bytes plus the terminator.
    char text[256];
    std::snprintf(text, sizeof text,
                  "读数 %.6g mA 不在 %.1f–%.1f mA 之内（输出固定在 %g mA），未发送。"
                  "请检查参考仪表的接线和量程，再输入一次。",
                  reading, band.low, band.high, pointMilliamperes);
    return text;
}

std::optional<double> AskMeasuredCurrent(UserPrompts& prompts, const std::string& prompt,
                                         double pointMilliamperes) {
    for (;;) {
        // A cancel returns the empty optional at once. A number outside the band shows its refusal
        // and the prompt repeats; for example, 40.3 at a 4 mA point (band 3.6 to 4.4) is refused.
        const std::optional<double> number = prompts.AskNumber(prompt);
        if (!number) {
            return number;
        }
        if (!MeasuredCurrentBandAt(pointMilliamperes).Holds(*number)) {
            prompts.ShowError(MeasuredCurrentRefusal(*number, pointMilliamperes));
            continue;
        }
        return number;
    }
}

}  // namespace kvx
