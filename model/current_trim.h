#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/comm_status.h"

namespace kvx {

class ParamContext;
class UserPrompts;

// The output trims and the fine calibration of the configuration page. Each
// runs with the communication worker paused from its first command to its
// last and resumes it on every path out. The caller has checked that a
// device is connected. The prompts give the reference meter's readings: the
// window's dialogs, or the readings given on a command line.

// The prompt of the output trims and calibrations.
inline constexpr const char* kMeasuredCurrentPrompt = "请输入参考仪表的测量到的电流值：";

enum class TrimPoint : std::uint8_t {
    Zero4mA,   // button 1013 "4mA电流校准": command 45
    Gain20mA,  // button 1014 "20mA电流校准": command 46
};

// How a trim or calibration ended.
struct TrimResult {
    bool confirmed = false;  // the user said the reference meter shows the point
    // Otherwise the command that failed and its status; 0 and success when
    // the user gave no reading.
    std::int32_t command = 0;
    CommStatus status = STATUS_SUCCESS;
};

// Fixes the output at the point, then asks for the reference meter's reading
// and trims with it until the user confirms that the meter shows the point.
// The output stays fixed at the point afterwards; a cancelled reading or a
// refused trim leaves fixed current mode.
TrimResult TrimLoopCurrent(ParamContext& context, UserPrompts& prompts, TrimPoint point);

// The fine calibration at 8, 12 or 16 mA (point 0, 1 or 2; any other point
// does nothing): the gateway is put into its calibration state (parameter
// 28 = 2) around each correction and taken out of it (0) after it.
TrimResult FineCalibrateCurrent(ParamContext& context, UserPrompts& prompts, int point);

// The fine calibration points in mA, by point number.
inline constexpr float kFineCalibrationPoints[] = {8.0f, 12.0f, 16.0f};

// The current a trim fixes the output at: 4 or 20 mA.
float TrimCurrent(TrimPoint point);

// The readings a reference meter can plausibly show with the output fixed
// at a point: 10 % of the point either side (3.6 to 4.4 mA at 4 mA). A
// reading outside is a misread meter, a wrong range or a typo, and a trim
// with it would move the output by as much.
struct MeasuredCurrentBand {
    double low;
    double high;

    bool Holds(double milliamperes) const { return milliamperes >= low && milliamperes <= high; }
};
MeasuredCurrentBand MeasuredCurrentBandAt(double pointMilliamperes);
// The refusal of a reading outside the band, naming it.
std::string MeasuredCurrentRefusal(double reading, double pointMilliamperes);

// The output trim at that current (4 or 20 mA), and the fine calibration
// point at it (8, 12 or 16 mA); nothing at any other current.
std::optional<TrimPoint> TrimPointAt(double milliamperes);
std::optional<int> FineCalibrationPointAt(double milliamperes);

// The reference meter's reading in mA with the output fixed at the point,
// asked with the prompt; nothing when the user cancelled. A reading outside
// the point's band is refused, naming the band, and asked for again.
std::optional<double> AskMeasuredCurrent(UserPrompts& prompts, const std::string& prompt,
                                         double pointMilliamperes);

}  // namespace kvx
