#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ui/layout/template_dialog.h"

namespace kvx {

class UserPrompts;

// Which of the shared-row controls a Modbus function uses: one row per
// control, one column per function (1, 2, 3, 5, 16).
struct CoilSetControlState {
    bool enabled;
    bool shown;
};

struct CoilSetLayoutRow {
    int controlId;
    std::array<CoilSetControlState, 5> byFunction;
};

// The label of the second value row and the caption, by Modbus function.
struct CoilSetCaptionRow {
    int function;
    const char* label;
    const char* caption;
};

// Column of the layout table for a Modbus function; an unknown one uses the first.
int CoilSetColumn(int function);
std::span<const CoilSetLayoutRow> CoilSetLayout();
// Texts for a function; any function without its own row gets the last row's.
const CoilSetCaptionRow& CoilSetCaption(int function);

// What the caller hands the test dialog and reads back after it closed.
struct CoilSetValues {
    int function = 0;  // Modbus function code of the test: 1, 2, 3, 5 or 16
    std::int32_t registerAddress = 0;
    std::int32_t dataType = 0;  // index in the data type list, -1 for none
    std::int32_t count = 1;     // coils or inputs to read
    std::int64_t intValue = 0;
    float floatValue = 0.0f;
    std::string caption;
    bool confirmed = false;  // the user's input was accepted
};

// The values the dialog starts with for a function.
CoilSetValues CoilSetValuesFor(int function);

// What the dialog's controls hold when OK is pressed.
struct CoilSetInput {
    std::string registerAddress;  // edit 1009
    std::string registerValue;    // edit 1011
    int dataType = -1;            // selection of 1010
    int countItem = -1;           // selection of 1012
    int coilValueItem = -1;       // selection of 1008
};

// The outcome of OK: the accepted values (confirmed set), or the text of the
// message that refuses the input and keeps the dialog open.
struct CoilSetCheck {
    CoilSetValues values;
    std::string refusal;  // empty when accepted
};

// OK's checks for the dialog's function, on the values it was opened with.
CoilSetCheck CheckCoilSetInput(const CoilSetValues& values, const CoilSetInput& input);

// Runs the dialog for values.function and returns the fields after it closed.
// Page sequences take this as a parameter, so that tests answer for the user.
using CoilSetDialogRunner = std::function<CoilSetValues(const CoilSetValues&)>;

// The settings dialog of one Modbus pass-through test (template 146).
class CoilSetDialog : public TemplateDialog {
  public:
    // Refusals go to `messages`; without it, to the platform's message box.
    explicit CoilSetDialog(int function, QWidget* parent = nullptr,
                           UserPrompts* messages = nullptr);
    CoilSetDialog(const CoilSetValues& values, UserPrompts& messages, QWidget* parent = nullptr);

    int function() const { return values_.function; }
    const CoilSetValues& values() const { return values_; }

    // Button 1 "确定" and the Enter key: checks the input and closes the
    // dialog with the values, or shows the refusal and stays open.
    void accept() override;

    // Shows the dialog modally with `messages` for its refusals.
    static CoilSetValues Run(const CoilSetValues& values, UserPrompts& messages,
                             QWidget* parent = nullptr);

  private:
    CoilSetDialog(const CoilSetValues& values, QWidget* parent, UserPrompts* messages);

    void ApplyFunctionLayout();
    CoilSetInput Input() const;

    CoilSetValues values_;
    UserPrompts* messages_;
};

}  // namespace kvx
