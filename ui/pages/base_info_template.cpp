/*
 * Defines template 129, the basic settings page, as a constant table of controls placed in dialog
 * units. The table holds the device information, identification and version groups, and the apply
 * button. It also holds hidden standard OK and Cancel buttons, and at the right a hidden
 * actuator-control group. The page looks up controls by the ids given here, and labels marked
 * kNoId are never addressed. The actuator ids 1010, 1011, 1016 and 1083 to 1086 are the ones
 * ShowActuatorGroup toggles. Buttons 1008 and 1009 are not among them, so they stay hidden and
 * disabled. Edit 1011 starts empty here; the page constructor writes "50" into it.
 */
#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

// The order must match the ActuatorChoice values 0 to 3. The page passes the list index straight
// on as the choice, and the digital choices index the code table with it. Reordering these strings
// would send a different command than the one the user picked.
constexpr const char* kActuatorChoices[] = {"停止", "全关", "全开", "输入阀位"};

// Labels in front of the controls carry no id; they sit two units below the
// top of their control so that the text lines up with the control's text.
// clang-format off
constexpr TemplateControl kControls[] = {
    // id     kind         text                 x    y    cx   cy   style
    {kNoId, GroupBox,    "设备信息",          {7,   7,   293, 115}},
    {kNoId, Static,      "地址",              {14,  21,  43,  8}},
    {1041,  ComboList,   "",                  {59,  19,  37,  30}},
    {kNoId, Static,      "消息",              {14,  34,  43,  8}},
    {1040,  Edit,        "",                  {59,  32,  215, 12}},
    {kNoId, Static,      "描述",              {14,  48,  43,  8}},
    {1042,  Edit,        "",                  {59,  46,  215, 12}},
    {kNoId, Static,      "长位号",            {14,  62,  43,  8}},
    {1043,  Edit,        "",                  {59,  60,  215, 12}},
    {kNoId, Static,      "位号",              {14,  77,  43,  8}},
    {1044,  Edit,        "",                  {59,  75,  61,  12}},
    {kNoId, Static,      "日期",              {14,  92,  43,  8}},
    {1045,  Edit,        "",                  {59,  90,  26,  12}},
    {kNoId, Static,      "年",                {88,  92,  10,  8}},
    {1046,  Edit,        "",                  {100, 90,  18,  12}},
    {kNoId, Static,      "月",                {120, 92,  10,  8}},
    {1047,  Edit,        "",                  {131, 90,  17,  12}},
    {kNoId, Static,      "日",                {150, 92,  10,  8}},
    {kNoId, Static,      "装配号",            {14,  107, 43,  8}},
    {1015,  Edit,        "",                  {59,  105, 61,  12}},
    {kNoId, Static,      "模拟电流报警类型",  {164, 91,  62,  8},  kAlignRight},
    {1048,  ComboList,   "",                  {228, 89,  46,  30}, kSorted},
    {kNoId, Static,      "写保护",            {164, 107, 62,  8},  kAlignRight},
    {1049,  ComboEdit,   "",                  {228, 105, 46,  30}, kSorted | kDisabled},

    {kNoId, GroupBox,    "标识",              {7,   127, 144, 76}},
    {kNoId, Static,      "制造商",            {14,  141, 44,  8}},
    {1050,  ComboList,   "",                  {60,  139, 78,  30}, kSorted | kDisabled},
    {kNoId, Static,      "设备型号",          {14,  156, 44,  8}},
    {1051,  ComboList,   "",                  {60,  154, 78,  30}, kSorted | kDisabled},
    {kNoId, Static,      "设备ID",            {14,  172, 43,  8}},
    {1018,  Edit,        "",                  {59,  170, 78,  12}, kReadOnly},
    {kNoId, Static,      "长地址",            {14,  186, 43,  8}},
    {1019,  Edit,        "",                  {59,  184, 78,  12}, kReadOnly},

    {kNoId, GroupBox,    "版本",              {163, 127, 138, 76}},
    {kNoId, Static,      "HART版本",          {170, 142, 58,  8}},
    {1020,  Edit,        "",                  {231, 140, 59,  12}, kReadOnly},
    {kNoId, Static,      "设备版本",          {170, 157, 58,  8}},
    {1021,  Edit,        "",                  {231, 155, 59,  12}, kReadOnly},
    {kNoId, Static,      "硬件版本",          {170, 171, 58,  8}},
    {1022,  Edit,        "",                  {231, 169, 59,  12}, kReadOnly},
    {kNoId, Static,      "软件版本",          {170, 186, 58,  8}},
    {1023,  Edit,        "",                  {231, 184, 59,  12}, kReadOnly},

    {1007,  Button,      "应用",              {313, 189, 47,  14}},
    {1,     Button,      "确定",              {7,   198, 6,   14}, kHidden},
    {2,     Button,      "取消",              {7,   198, 6,   14}, kHidden},

    // Actuator-control group: hidden until a device that supports it is connected.
    {1085,  GroupBox,    "执行器控制",        {305, 7,   63,  114}, kHidden},
    {1083,  Static,      "控制选择",          {318, 24,  40,  8},   kHidden},
    {1016,  ComboList,   "",                  {313, 35,  48,  30},  kHidden, kActuatorChoices},
    {1084,  Static,      "阀位",              {319, 53,  30,  8},   kHidden},
    {1011,  Edit,        "",                  {314, 64,  32,  14},  kHidden},
    {1086,  Static,      "%",                 {350, 66,  10,  8},   kHidden},
    {1010,  Button,      "控制输出",          {313, 100, 47,  14},  kHidden},
    {1008,  Button,      "激活",              {313, 140, 47,  14},  kHidden | kDisabled},
    {1009,  Button,      "特殊功能",          {313, 158, 47,  14},  kHidden | kDisabled},
};
// clang-format on

}  // namespace

// Returns the same object on every call, so every page built from this template shares one table.
const DialogTemplate& BaseInfoTemplate() {
    // The function-local static is constexpr, so it is fully built before first use and needs no
    // run-time initialisation order.
    static constexpr DialogTemplate kTemplate{129, "", 375, 219, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
