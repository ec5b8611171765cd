// The procedures on the loop: the loop current fixed and returned to normal,
// the PV zeroed, and the output trimmed against a reference meter.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/cli_output.h"
#include "cli/cli_world.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/exit_status.h"
#include "model/current_trim.h"
#include "model/device_actions.h"
#include "model/device_answer.h"
#include "model/number_text.h"
#include "model/pv_zero.h"
#include "session/user_prompts.h"

namespace kvx::cli {
namespace {

// The exit status of a command the device did not carry out, said on
// standard error.
int NotCarriedOut(std::int32_t command, CommStatus status) {
    if (IsCommFailure(status)) {
        std::cerr << "kvxctl: the device did not answer\n";
        return kNoDevice;
    }
    std::cerr << "kvxctl: refused by the device ("
              << DeviceAnswerText(command, status, Language::English) << ")\n";
    return kIncomplete;
}

// With --json, what a procedure came to on standard output, one object:
// {procedure, command, carried_out, response_code, answer}; command null
// when the procedure does not say which (a trim that succeeded),
// response_code and answer null when the device did not answer.
void PrintProcedureJson(const Options& options, std::string_view procedure, std::int32_t command,
                        CommStatus status) {
    if (!options.json) {
        return;
    }
    const bool answered = !IsCommFailure(status);
    std::cout << "{\"procedure\":" << JsonString(procedure)
              << ",\"command\":" << (command != 0 ? std::to_string(command) : std::string("null"))
              << ",\"carried_out\":" << (status == STATUS_SUCCESS ? "true" : "false")
              << ",\"response_code\":" << (answered ? std::to_string(status) : std::string("null"))
              << ",\"answer\":"
              << (answered ? JsonString(DeviceAnswerText(command, status, Language::English))
                           : std::string("null"))
              << "}\n";
}

// Said before a command fixes the loop current: nobody is asked on a command
// line, but the control system reads the current.
void WarnFixingCurrent(double milliamperes) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "kvxctl: warning: the loop current will be fixed at %.3f mA and the control "
                  "system reads it: put the loop in manual first\n",
                  milliamperes);
    std::cerr << text;
}

// A loop current this command fixed goes back to normal when Ctrl-C ended it.
void LeaveFixedCurrentIfInterrupted(ParamContext& params) {
    if (Interrupted()) {
        SetLoopCurrent(params, 0.0f);
    }
}

// The reference meter's reading from the command line: the trim makes one
// correction with it and ends with the output fixed at the point, so that
// the technician reads the meter again and runs the next correction. The
// window's messages stay unsaid: the command line says what happened.
class OneReading : public UserPrompts {
  public:
    explicit OneReading(double reading) : reading_(reading) {}

    void ShowMessage(const std::string& /*text*/, MessageIcon /*icon*/) override {}
    bool AskYesNo(const std::string& /*text*/, MessageIcon /*icon*/,
                  DefaultButton /*defaultButton*/) override {
        return true;
    }
    bool AskOkCancel(const std::string& /*text*/, MessageIcon /*icon*/,
                     DefaultButton /*defaultButton*/) override {
        return false;
    }
    YesNoCancel AskYesNoCancel(const std::string& /*text*/, MessageIcon /*icon*/) override {
        return YesNoCancel::Cancel;
    }
    std::optional<double> AskNumber(const std::string& /*prompt*/) override {
        if (Interrupted()) {
            return std::nullopt;
        }
        return std::exchange(reading_, std::nullopt);
    }
    std::optional<std::string> AskOpenFileName(const std::string& /*filter*/,
                                               const std::string& /*extension*/) override {
        return std::nullopt;
    }
    std::optional<std::string> AskSaveFileName(const std::string& /*name*/,
                                               const std::string& /*filter*/,
                                               const std::string& /*extension*/) override {
        return std::nullopt;
    }

  private:
    std::optional<double> reading_;
};

}  // namespace

// loop-test and zero: one command to an identified device.
int Procedure(const Options& options, bool zero) {
    std::optional<double> current;
    if (!zero && !options.exitLoopTest) {
        current =
            options.arguments.size() == 1 ? StrictNumber(options.arguments.front()) : std::nullopt;
        if (!current) {
            std::cerr << "kvxctl loop-test: give the current in mA, or --exit\n";
            return kUsage;
        }
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Identified); status != kDone) {
        return status;
    }
    ParamContext& params = world.params();
    if (current && *current != 0.0) {
        WarnFixingCurrent(*current);
    }
    const std::int32_t command = zero ? PvZeroCommand(params) : kFixedCurrentCommand;
    const CommStatus status =
        zero ? ZeroPv(params)
             : SetLoopCurrent(params, static_cast<float>(current.value_or(0.0)));
    if (current) {
        LeaveFixedCurrentIfInterrupted(params);
    }
    PrintProcedureJson(options, zero ? "zero" : "loop-test", command, status);
    return status == STATUS_SUCCESS ? kDone : NotCarriedOut(command, status);
}

int Trim(const Options& options) {
    const std::optional<double> point =
        options.arguments.size() == 1 ? StrictNumber(options.arguments.front()) : std::nullopt;
    const std::optional<TrimPoint> trim = point ? TrimPointAt(*point) : std::nullopt;
    const std::optional<int> fine = point ? FineCalibrationPointAt(*point) : std::nullopt;
    if ((!trim && !fine) || !options.measured) {
        std::cerr << "kvxctl trim: give the point (4, 8, 12, 16 or 20 mA) and --measured MA\n";
        return kUsage;
    }
    if (const MeasuredCurrentBand band = MeasuredCurrentBandAt(*point);
        !band.Holds(*options.measured)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "kvxctl trim: the reading %g mA is outside %.1f to %.1f mA around the "
                      "point %g mA: check the meter's wiring and range\n",
                      *options.measured, band.low, band.high, *point);
        std::cerr << text;
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Identified); status != kDone) {
        return status;
    }
    ParamContext& params = world.params();
    WarnFixingCurrent(*point);
    OneReading reading(*options.measured);
    const TrimResult result = trim ? TrimLoopCurrent(params, reading, *trim)
                                   : FineCalibrateCurrent(params, reading, *fine);
    LeaveFixedCurrentIfInterrupted(params);
    PrintProcedureJson(options, "trim", result.command,
                       result.confirmed ? STATUS_SUCCESS : result.status);
    if (!result.confirmed) {
        return result.command == 0 ? kIncomplete : NotCarriedOut(result.command, result.status);
    }
    if (!options.quiet) {
        std::cerr << "kvxctl trim: corrected at " << *point << " mA with the reading "
                  << *options.measured << " mA; the output stays fixed at " << *point
                  << " mA: read the meter again, repeat while it differs, then "
                     "kvxctl loop-test --exit\n";
    }
    return kDone;
}

}  // namespace kvx::cli
