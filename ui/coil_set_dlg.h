#pragma once

#include <array>
#include <span>

#include "template_dialog.h"

namespace kvx {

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

// The settings dialog of one Modbus pass-through test (template 146).
class DlgCoilSet : public TemplateDialog {
  public:
    DlgCoilSet(int function, QWidget* parent = nullptr);

    int function() const { return function_; }

  private:
    void ApplyFunctionLayout();

    int function_;
};

}  // namespace kvx
