#pragma once

#include <functional>
#include <string>

#include "ui/pages/page.h"

class QGroupBox;

namespace kvx {

struct AppContext;
class ParamContext;
class UserPrompts;

// Configuration page (template 130): PV configuration, output trims, loop
// test and PV zero. The device procedures run with the communication worker
// paused and resume it on every path out.
class ConfigPage : public Page {
  public:
    // context is null only for a page shown without a world (layout tests).
    explicit ConfigPage(AppContext* context = nullptr, QWidget* parent = nullptr);

    // Refills the PV unit list with the units of the class of the device
    // variable mapped to PV and selects the stored PV unit.
    void RefreshPvUnitList();

    // The page's buttons, as a click runs them.
    void OnApply();                          // 1055 "应用"
    void OnSetLoopCurrent();                 // 1015 "设置回路电流"
    void OnLeaveLoopTest();                  // 1016 "退出回路测试"
    void OnZeroPv();                         // 1018 "主变量调零"
    void OnTrim4mA();                        // 1013 "4mA电流校准"
    void OnTrim20mA();                       // 1014 "20mA电流校准"
    void OnFineCalibration(int point);       // 1082..1084, point 0..2 (8, 12, 16 mA)
    void OnLoopTestChoice(int radioButton);  // 1033..1038 clicked

    // While the device reports its loop current fixed, the loop test's group
    // box says so in red, however the current got fixed.
    void ShowLoopCurrentFixed(bool fixed);
    bool ShowsLoopCurrentFixed() const { return loopCurrentFixed_; }

    // The loop test members as the last successful move from the controls
    // left them.
    int loopTestChoice() const { return loopTestChoice_; }
    float loopTestCurrent() const { return loopTestCurrent_; }

  private:
    // A device is connected; otherwise the user is told and false returned.
    bool CheckConnected();
    // Before the page fixes the loop current at `milliamperes`: unless the
    // device drives a fixed current already (the loop is in manual then),
    // says that the control system will read it and asks, Cancel by
    // default. True to go on.
    bool ConfirmFixingCurrent(float milliamperes);
    // After the connection check and the question above, one of the output
    // calibrations, which fixes the output at `milliamperes` first.
    void RunCalibration(float milliamperes,
                        const std::function<void(ParamContext&, UserPrompts&)>& calibration);
    // Moves the radio choice and edit 1017 into the members; false, with the
    // number refusal shown and the members kept, when 1017 holds no number.
    bool TakeLoopTestControls();
    void ConnectButtons();
    std::string PvZeroQuestion() const;

    AppContext* context_;
    QGroupBox* loopTestBox_;
    bool loopCurrentFixed_ = false;
    int loopTestChoice_ = 0;  // index of the checked radio among 1033..1038
    float loopTestCurrent_ = 4.0f;
};

}  // namespace kvx
