/*
 * Defines template 130, the configuration page, as a constant table of controls placed in dialog
 * units. The left side holds the basic PV settings and the dynamic-variable assignment, and an
 * etched vertical divider separates it from the right side. The right side holds the PV-zero,
 * current-calibration and loop-test groups. The ids are the ones ConfigPage looks up. Labels 1056
 * and 1057 show "℃" only until RefreshPvUnitList writes the stored unit. The three
 * fine-calibration buttons start hidden. Edit 1017 starts disabled until the "其他" radio is
 * clicked. The radio ids 1033 to 1038 must stay in the order of ConfigPage's choice list.
 */
#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

// clang-format off
constexpr TemplateControl kControls[] = {
    // id     kind         text             x    y    cx   cy   style
    {kNoId, GroupBox,    "基本设置",      {25,  9,   143, 81}},
    {kNoId, Static,      "PV单位",        {32,  22,  29,  8}},
    {1048,  ComboList,   "",              {63,  20,  48,  30}},
    {kNoId, Static,      "量程上限",      {32,  34,  29,  8}},
    {1049,  Edit,        "",              {63,  32,  48,  12}},
    {1056,  Static,      "℃",             {114, 34,  48,  8}},
    {kNoId, Static,      "量程下限",      {32,  49,  29,  8}},
    {1050,  Edit,        "",              {63,  47,  48,  12}},
    {1057,  Static,      "℃",             {114, 49,  48,  8}},
    {kNoId, Static,      "阻尼",          {32,  63,  29,  8}},
    {1051,  Edit,        "",              {63,  61,  48,  12}},
    {kNoId, Static,      "秒",            {114, 63,  12,  8}},
    {kNoId, Static,      "传输函数",      {32,  78,  29,  8}},
    {1012,  ComboList,   "",              {63,  76,  48,  30}, kDisabled},

    {kNoId, GroupBox,    "动态变量分配",  {25,  102, 143, 60}},
    {kNoId, Static,      "主变量",        {32,  114, 30,  8}},
    {1020,  ComboList,   "",              {64,  112, 49,  30}, kSorted},
    {kNoId, Static,      "第二变量",      {32,  126, 30,  8}},
    {1021,  ComboList,   "",              {64,  124, 49,  30}, kSorted},
    {kNoId, Static,      "第三变量",      {32,  138, 30,  8}},
    {1022,  ComboList,   "",              {64,  136, 49,  30}, kSorted},
    {kNoId, Static,      "第四变量",      {32,  150, 30,  8}},
    {1023,  ComboList,   "",              {64,  148, 49,  30}, kSorted},

    {1055,  Button,      "应用",          {67,  175, 46,  14}},

    {kNoId, EtchedVert,  "",              {192, 8,   1,   204}},

    {kNoId, GroupBox,    "主变量校准",    {216, 9,   131, 34}},
    {1018,  Button,      "主变量调零",    {257, 22,  50,  14}},

    {kNoId, GroupBox,    "电流校准",      {216, 53,  131, 61}},
    {1013,  Button,      "4mA电流校准",   {257, 67,  50,  14}},
    {1014,  Button,      "20mA电流校准",  {257, 86,  50,  14}},
    {1082,  Button,      "8mA校准",       {220, 100, 36,  14}, kHidden},
    {1083,  Button,      "12mA校准",      {264, 100, 36,  14}, kHidden},
    {1084,  Button,      "16mA校准",      {306, 100, 36,  14}, kHidden},

    {kNoId, GroupBox,    "回路测试",      {216, 122, 131, 81}},
    {1033,  RadioButton, "4mA",           {228, 135, 36,  10}},
    {1034,  RadioButton, "8mA",           {228, 152, 36,  10}},
    {1035,  RadioButton, "12mA",          {228, 169, 36,  10}},
    {1036,  RadioButton, "16mA",          {268, 135, 36,  10}},
    {1037,  RadioButton, "20mA",          {268, 151, 36,  10}},
    {1038,  RadioButton, "其他",          {268, 168, 25,  10}},
    {1017,  Edit,        "",              {294, 168, 32,  12}, kDisabled},
    {kNoId, Static,      "mA",            {328, 170, 14,  8}},
    {1015,  Button,      "设置回路电流",  {224, 185, 56,  14}},
    {1016,  Button,      "退出回路测试",  {285, 185, 56,  14}},
};
// clang-format on

}  // namespace

// Returns the same function-local static on every call, so all configuration pages share one
// table.
const DialogTemplate& ConfigTemplate() {
    // The loop-test group box has no id. ConfigPage finds it by the title "回路测试", so that title
    // and the page's lookup text must stay equal.
    static constexpr DialogTemplate kTemplate{130, "", 375, 219, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
