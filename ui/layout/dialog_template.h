#pragma once

#include <cstdint>
#include <span>

namespace kvx {

// A dialog template as the resource compiler would hold it: the dialog's size
// and caption and one row per control, positions and sizes in dialog units.
// Pages and dialogs are built from these rows (page_builder.h), so a row reads
// the same as the layout it describes.

enum class ControlKind {
    Static,       // plain text label
    Edit,         // single-line edit box
    ComboList,    // drop-down list: pick an item, no typing
    ComboEdit,    // drop-down combo box: an edit field with a list
    Button,       // push button
    CheckBox,     // automatic check box
    RadioButton,  // automatic radio button; the radios of one page form one group
    GroupBox,     // frame with a title
    ListBox,      // list of lines; always reports its selection
    Table,        // rows of columns, whole rows selected; its owner sets the columns
    Progress,     // progress bar, drawn solid
    EtchedHorz,   // sunken horizontal line
    EtchedVert,   // sunken vertical line
    BlackFrame,   // thin black frame
    Tab,          // tab control; its pages are added by the window that owns it
    Chart,        // placeholder of the trend chart
    Icon,         // the application icon
};

// Style flags of a row, combined with |.
enum ControlStyle : std::uint32_t {
    kNoStyle = 0,
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kReadOnly = 1u << 2,    // edit: text shown and selectable, not editable
    kDefault = 1u << 3,     // the dialog's default push button
    kSorted = 1u << 4,      // combo and list box: added items keep alphabetical order
    kAlignRight = 1u << 5,  // static: text ends at the right edge (a label before a control)
};

// Rectangle in dialog units: left, top, width, height.
struct DialogRect {
    int x;
    int y;
    int cx;
    int cy;
};

// Control id of rows that the code never reaches by id (labels, frames).
inline constexpr int kNoId = -1;

struct TemplateControl {
    int id;
    ControlKind kind;
    const char* text;  // UTF-8; a button's, label's or group box's text
    DialogRect rect;
    std::uint32_t style = kNoStyle;
    std::span<const char* const> items = {};  // initial items of a combo or list box
};

struct DialogTemplate {
    int resourceId;
    const char* caption;  // UTF-8
    int cx;               // dialog size in dialog units
    int cy;
    int fontPointSize;
    std::span<const TemplateControl> controls;
};

}  // namespace kvx
