#pragma once

#include "ui/pages/page.h"

namespace kvx {

struct AppContext;

// Basic settings page (template 129): the device's identity and descriptive
// data, the apply button and the actuator-control group. The group-0
// controls are filled and read by the parameter code.
class BaseInfoPage : public Page {
  public:
    // context is null only for a page shown without a world (layout tests).
    explicit BaseInfoPage(AppContext* context = nullptr, QWidget* parent = nullptr);

    // Shows or hides the actuator-control group as one.
    void ShowActuatorGroup(bool shown);

    // The user's actions, as the page's controls run them.
    void OnApply();           // 1007 "应用"
    void OnControlChoice();   // 1016 changed
    void OnActuatorOutput();  // 1010 "控制输出"

    // The members exchanged with 1016 and 1011.
    int controlChoice() const { return controlChoice_; }
    float valvePosition() const { return valvePosition_; }

  private:
    // Moves 1016 and 1011 into the members; false, after the refusal, when
    // the valve position is no number.
    bool TakeActuatorControls();

    AppContext* context_;
    int controlChoice_ = 0;
    float valvePosition_ = 50.0f;
};

}  // namespace kvx
