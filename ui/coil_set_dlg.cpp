/*
 * Tables that decide, for each Modbus function of the pass-through test, which shared-row controls
 * are enabled and shown and which texts the row label and caption take. The dialog applies them
 * once, in its constructor.
 */
#include "coil_set_dlg.h"

#include <QComboBox>
#include <iterator>

#include "templates/dialog_templates.h"

namespace kvx {
namespace {

constexpr int kDataType = 1010;
constexpr int kCoilValue = 1008;
constexpr int kRowLabel = 1080;

constexpr int kFunctions[] = {1, 2, 3, 5, 16};

constexpr CoilSetControlState kOn{true, true};      // enabled, shown
constexpr CoilSetControlState kShown{false, true};  // disabled, shown
constexpr CoilSetControlState kOff{false, false};   // disabled, hidden

// Applied in this order.
// clang-format off
constexpr CoilSetLayoutRow kLayout[] = {
    //  control            function 1  2      3       5       16
    {1012 /* count */,      {{kOn,     kOn,   kOff,   kShown, kOff}}},
    {1010 /* data type */,  {{kOff,    kOff,  kOn,    kOff,   kOn}}},
    {1011 /* value */,      {{kOff,    kOff,  kShown, kOff,   kOn}}},
    {1008 /* coil value */, {{kShown,  kShown, kOff,  kOn,    kOff}}},
};

constexpr CoilSetCaptionRow kCaptions[] = {
    // function  label of 1080     caption
    {1,          "  线圈长度",     "读线圈设置"},
    {2,          "离散输入长度",   "读离散输入设置"},
    {3,          "寄存器类型",     "读保持寄存器设置"},
    {5,          " 寄存器类型",    "写单线圈设置"},
    {0,          "寄存器类型",     "写寄存器设置"},  // any other function
};
// clang-format on

}  // namespace

// A linear search; a function not in the list, such as 4, gets column 0 and thus the layout of
// function 1.
int CoilSetColumn(int function) {
    for (std::size_t column = 0; column < std::size(kFunctions); ++column) {
        if (kFunctions[column] == function) {
            return static_cast<int>(column);
        }
    }
    return 0;
}

std::span<const CoilSetLayoutRow> CoilSetLayout() {
    return kLayout;
}

// The last row's function 0 acts as the catch-all. For example, 16 has no row of its own and so
// gets "写寄存器设置".
const CoilSetCaptionRow& CoilSetCaption(int function) {
    for (const CoilSetCaptionRow& row : kCaptions) {
        if (row.function == function) {
            return row;
        }
    }
    return kCaptions[std::size(kCaptions) - 1];
}

DlgCoilSet::DlgCoilSet(int function, QWidget* parent)
    : TemplateDialog(CoilSetTemplate(), parent), function_(function) {
    // The data type starts at index 0, "Char 0".
    page().setCurrentIndex(kDataType, 0);
    // Runs after the data type is set to 0, so for functions whose column disables it (1, 2 and 5)
    // the loop then clears it again.
    ApplyFunctionLayout();
}

void DlgCoilSet::ApplyFunctionLayout() {
    const int column = CoilSetColumn(function_);
    for (const CoilSetLayoutRow& row : kLayout) {
        // For function 3, column 2 hides the count, enables the data type, shows the value
        // disabled and hides the coil value.
        const CoilSetControlState state = row.byFunction[static_cast<std::size_t>(column)];
        page().setControlEnabled(row.controlId, state.enabled);
        page().setControlShown(row.controlId, state.shown);
        // Disabled combo boxes are left with no selection; control<QComboBox> returns null for
        // controls that are not combo boxes, so those are skipped.
        if (!state.enabled && page().control<QComboBox>(row.controlId) != nullptr) {
            page().setCurrentIndex(row.controlId, -1);
        }
    }
    const CoilSetCaptionRow& texts = CoilSetCaption(function_);
    page().setText(kRowLabel, QString::fromUtf8(texts.label));
    setWindowTitle(QString::fromUtf8(texts.caption));
    // Function 5 is the only column with the coil value enabled, and it starts on index 0 after
    // the loop.
    if (function_ == 5) {
        page().setCurrentIndex(kCoilValue, 0);
    }
}

}  // namespace kvx
