/*
 * Sets up and checks the settings dialog of one Modbus pass-through test. The function code picks
 * a column of the layout table, which enables, shows or hides the controls that share the two
 * value rows, and a caption row that names the second row and the window. On OK, CheckCoilSetInput
 * turns the controls' text and selections into values. The address must be an integer from 0 to
 * 65535, and each function adds its own check. A refusal leaves the dialog's values as they were
 * and keeps it open. The free functions hold these rules and run without a dialog.
 */
#include "ui/dialogs/coil_set_dialog.h"

#include <QComboBox>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "model/modbus_test.h"
#include "session/user_prompts.h"
#include "ui/dialogs/refusal_box.h"
#include "ui/layout/dialog_templates.h"
#include "ui/layout/number_text.h"

namespace kvx {
namespace {

// Control ids of the template's edits, combo lists and the label of the second value row.
constexpr int kRegisterAddress = 1009;
constexpr int kCoilValue = 1008;
constexpr int kRegisterValue = 1011;
constexpr int kDataType = 1010;
constexpr int kCount = 1012;
constexpr int kRowLabel = 1080;

// Column order of every kLayout row's byFunction array; CoilSetColumn searches this list, so a
// function added here needs a state in each layout row.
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

// The function 0 row must stay last: CoilSetCaption falls back to the last entry for any code not
// listed, such as 16.
constexpr CoilSetCaptionRow kCaptions[] = {
    // function  label of 1080     caption
    {1,          "  线圈长度",     "读线圈设置"},
    {2,          "离散输入长度",   "读离散输入设置"},
    {3,          "寄存器类型",     "读保持寄存器设置"},
    {5,          " 寄存器类型",    "写单线圈设置"},
    {0,          "寄存器类型",     "写寄存器设置"},  // any other function
};

// The integers a register of each kind of data type takes.
struct IntegerRange {
    ModbusValueKind kind;
    std::int64_t min;
    std::int64_t max;
};
// Integer kinds only: a float data type finds no row here, so RangeOfDataType gives nullopt for
// it, and TakeRegisterValue handles floats before asking.
constexpr IntegerRange kIntegerRanges[] = {
    {ModbusValueKind::Signed8,    -128,        127},
    {ModbusValueKind::Unsigned8,  0,           255},
    {ModbusValueKind::Signed16,   -32768,      32767},
    {ModbusValueKind::Unsigned16, 0,           65535},
    {ModbusValueKind::Signed32,   -2147483648, 2147483647},
    {ModbusValueKind::Unsigned32, 0,           4294967295},
};
// clang-format on

constexpr const char* kChooseDataType = "请选择数据类型！";
constexpr const char* kOutOfRange = "输入超出所选寄存器类型的范围！";
constexpr const char* kChooseCoilValue = "请选择线圈数据!";
constexpr const char* kChooseCoilCount = "请选择线圈数量！";
constexpr const char* kChooseInputCount = "请选择读取的离散输入长度！";

// Index of the on item in combo 1008's list; any other selected index writes kCoilOff.
constexpr int kCoilOnItem = 1;  // "0xFF00:开"

// An index outside ModbusDataTypes, or a kind with no row in kIntegerRanges, gives nullopt, which
// callers treat as out of range.
std::optional<IntegerRange> RangeOfDataType(int dataType) {
    const std::span<const ModbusDataType> types = ModbusDataTypes();
    if (dataType < 0 || static_cast<std::size_t>(dataType) >= types.size()) {
        return std::nullopt;
    }
    for (const IntegerRange& range : kIntegerRanges) {
        if (range.kind == types[static_cast<std::size_t>(dataType)].kind) {
            return range;
        }
    }
    return std::nullopt;
}

// The register value of a write: a float for the float types, otherwise an
// integer within the type's range. Returns the refusal, empty when accepted.
std::string TakeRegisterValue(CoilSetValues& values, const std::string& text) {
    // -1 is the data type combo with nothing selected.
    if (values.dataType < 0) {
        return kChooseDataType;
    }
    // From kFirstFloatDataType on, the types are floats. The negated comparison also refuses NaN,
    // since every comparison with NaN is false. Infinity is refused as well, and so is 1e39, which
    // is above the float maximum of about 3.4e38.
    if (values.dataType >= kFirstFloatDataType) {
        const double number = LeadingDecimal(text);
        if (!(std::fabs(number) <= std::numeric_limits<float>::max())) {
            return kOutOfRange;
        }
        // The unused member is zeroed, so only the field that matches the type holds a value.
        values.floatValue = static_cast<float>(number);
        values.intValue = 0;
        return {};
    }
    // Checked against the type's bounds: for an Unsigned8 type, 300 is above 255 and refused, and
    // for Unsigned16, -1 is below 0 and refused.
    const std::optional<IntegerRange> range = RangeOfDataType(values.dataType);
    const std::int64_t number = LeadingInteger(text);
    if (!range || number < range->min || number > range->max) {
        return kOutOfRange;
    }
    values.intValue = number;
    values.floatValue = 0.0f;
    return {};
}

}  // namespace

// Linear search over kFunctions; an unlisted code gets column 0 and is laid out like function 1.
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

const CoilSetCaptionRow& CoilSetCaption(int function) {
    for (const CoilSetCaptionRow& row : kCaptions) {
        if (row.function == function) {
            return row;
        }
    }
    return kCaptions[std::size(kCaptions) - 1];
}

CoilSetValues CoilSetValuesFor(int function) {
    CoilSetValues values;
    values.function = function;
    return values;
}

// Works on a copy of the caller's values. The address is checked first, so its refusal is shown
// before any function-specific one.
CoilSetCheck CheckCoilSetInput(const CoilSetValues& values, const CoilSetInput& input) {
    CoilSetCheck check{values, {}};
    CoilSetValues& out = check.values;
    const std::optional<std::int64_t> address = StrictInteger(input.registerAddress, 0, 0xFFFF);
    if (!address) {
        check.refusal = kRegisterAddressText;
        return check;
    }
    out.registerAddress = static_cast<std::int32_t>(*address);
    // The data type is copied for every function, including those whose combo was cleared to -1.
    out.dataType = input.dataType;
    switch (out.function) {
        case MODBUS_WRITE_REGISTER:
            check.refusal = TakeRegisterValue(out, input.registerValue);
            break;
        case MODBUS_WRITE_SINGLE_COIL:
            if (input.coilValueItem < 0) {
                check.refusal = kChooseCoilValue;
                break;
            }
            // A coil write always covers a single coil.
            out.intValue = input.coilValueItem == kCoilOnItem ? kCoilOn : kCoilOff;
            out.count = 1;
            break;
        case MODBUS_READ_COILS:
        case MODBUS_READ_DISCRETE_INPUTS:
            if (input.countItem < 0) {
                check.refusal =
                    out.function == MODBUS_READ_COILS ? kChooseCoilCount : kChooseInputCount;
                break;
            }
            // The selection is zero-based: item 0 ("1") gives a count of 1, and item 31 gives 32.
            out.count = input.countItem + 1;
            break;
        // Function 3 and unknown codes need nothing beyond the address and data type.
        default:
            break;
    }
    // On a refusal, the caller's values come back whole, so an address already taken from the
    // input does not leak into them.
    if (!check.refusal.empty()) {
        check.values = values;
        return check;
    }
    // The only place confirmed is set, so it is true only after accepted input.
    out.confirmed = true;
    return check;
}

// All constructors end in the private one; messages may be null, and then refusals go to the
// platform's message box.
CoilSetDialog::CoilSetDialog(int function, QWidget* parent, UserPrompts* messages)
    : CoilSetDialog(CoilSetValuesFor(function), parent, messages) {}

CoilSetDialog::CoilSetDialog(const CoilSetValues& values, UserPrompts& messages, QWidget* parent)
    : CoilSetDialog(values, parent, &messages) {}

CoilSetDialog::CoilSetDialog(const CoilSetValues& values, QWidget* parent, UserPrompts* messages)
    : TemplateDialog(CoilSetTemplate(), parent), values_(values), messages_(messages) {
    // ApplyFunctionLayout runs after the data type is set and clears disabled combos. For
    // functions 1, 2 and 5, the data type selection therefore ends as -1.
    page().setText(kRegisterAddress, QString::number(values_.registerAddress));
    page().setCurrentIndex(kDataType, values_.dataType);
    ApplyFunctionLayout();
}

// Returns values_ whether OK or Cancel closed the dialog; after Cancel they are the values passed
// in, unchanged.
CoilSetValues CoilSetDialog::Run(const CoilSetValues& values, UserPrompts& messages,
                                 QWidget* parent) {
    CoilSetDialog dialog(values, messages, parent);
    dialog.exec();
    return dialog.values();
}

void CoilSetDialog::ApplyFunctionLayout() {
    const int column = CoilSetColumn(values_.function);
    for (const CoilSetLayoutRow& row : kLayout) {
        const CoilSetControlState state = row.byFunction[static_cast<std::size_t>(column)];
        page().setControlEnabled(row.controlId, state.enabled);
        page().setControlShown(row.controlId, state.shown);
        // Disabled combos lose their selection, so Input reports -1 for controls the function does
        // not use.
        if (!state.enabled && page().control<QComboBox>(row.controlId) != nullptr) {
            page().setCurrentIndex(row.controlId, -1);
        }
    }
    const CoilSetCaptionRow& texts = CoilSetCaption(values_.function);
    page().setText(kRowLabel, QString::fromUtf8(texts.label));
    values_.caption = texts.caption;
    setWindowTitle(QString::fromUtf8(texts.caption));
    // A coil write starts on the first item (off), so its coil check passes unless the selection
    // is cleared.
    if (values_.function == MODBUS_WRITE_SINGLE_COIL) {
        page().setCurrentIndex(kCoilValue, 0);
    }
}

// Field order follows CoilSetInput: address, value, data type, count, coil item.
CoilSetInput CoilSetDialog::Input() const {
    return {page().text(kRegisterAddress).toStdString(), page().text(kRegisterValue).toStdString(),
            page().currentIndex(kDataType), page().currentIndex(kCount),
            page().currentIndex(kCoilValue)};
}

void CoilSetDialog::accept() {
    const CoilSetCheck check = CheckCoilSetInput(values_, Input());
    if (!check.refusal.empty()) {
        ShowRefusal(*this, messages_, check.refusal);
        return;
    }
    // values_ changes only here, when the check passed.
    values_ = check.values;
    QDialog::accept();
}

}  // namespace kvx
