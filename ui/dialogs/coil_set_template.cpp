#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

constexpr const char* kCoilValues[] = {"0x0000:关", "0xFF00:开"};

// The index of an item is the data type code of the Modbus tests.
constexpr const char* kDataTypes[] = {
    "Char 0",
    "Char 1",
    "Unsigned Char 0",
    "Unsigned Char 1",
    "Short 0 1",
    "Short 1 0",
    "Unsigned Short 0 1",
    "Unsigned Short 1 0",
    "Long 0 1 2 3",
    "Long 3 2 1 0",
    "Long 1 0 3 2",
    "Long 2 3 0 1",
    "Unsigned Long 0 1 2 3",
    "Unsigned Long 3 2 1 0",
    "Unsigned Long 1 0 3 2",
    "Unsigned Long 2 3 0 1",
    "Float 0 1 2 3",
    "Float 3 2 1 0",
    "Float 1 0 3 2",
    "Float 2 3 0 1",
};

constexpr const char* kCounts[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11",
                                   "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22",
                                   "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"};

// 1008 and 1011 share the first value row, 1010 and 1012 the second; the
// dialog shows one of each pair for the chosen Modbus function.
// clang-format off
constexpr TemplateControl kControls[] = {
    // id     kind       text           x    y    cx   cy   style
    {kNoId, Static,    "寄存器地址",  {15,  9,   37,  8}},
    {1009,  Edit,      "",            {54,  7,   45,  12}},
    {kNoId, Static,    "数值",        {35,  26,  17,  8}},
    {1008,  ComboList, "",            {54,  25,  45,  30}, kSorted, kCoilValues},
    {1011,  Edit,      "",            {54,  25,  46,  12}},
    {1080,  Static,    "",            {7,   43,  43,  8}},
    {1010,  ComboList, "",            {54,  43,  79,  30}, kNoStyle, kDataTypes},
    {1012,  ComboList, "",            {54,  43,  45,  30}, kNoStyle, kCounts},
    {1,     Button,    "确定",        {17,  61,  50,  14}, kDefault},
    {2,     Button,    "取消",        {75,  61,  50,  14}},
};
// clang-format on

}  // namespace

const DialogTemplate& CoilSetTemplate() {
    static constexpr DialogTemplate kTemplate{146, "读取线圈设置", 141, 82, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
