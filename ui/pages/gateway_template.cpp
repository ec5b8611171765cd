/*
 * Describes the gateway page as a static table of controls, each with an id, a kind, a text, a
 * rectangle and optional style flags, and hands it out through GatewayTemplate. The left column
 * holds the Modbus test buttons, the three factory buttons and the file buttons. The right part
 * holds the Modbus, PV range and device status settings next to the device variable section. Every
 * id given here is the id that gateway_page.cpp uses to find the control. Labels use kNoId because
 * nothing looks them up. Apply starts disabled and is enabled by the page's handlers. The buttons
 * with ids 1 and 2 sit at the same rectangle as the end of the apply row, but they are both hidden
 * and disabled.
 */
#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

// Every combo box is a drop-down list of 49 x 30 and every edit 49 x 12.
// clang-format off
constexpr TemplateControl kControls[] = {
    // id     kind        text                      x    y    cx   cy   style
    {kNoId, GroupBox,   "校准",                   {7,   4,   87,  214}},
    {kNoId, GroupBox,   "线圈",                   {12,  12,  76,  46}},
    {1077,  Button,     "读线圈",                 {16,  20,  68,  11}},
    {1078,  Button,     "读离散输入",             {16,  32,  68,  11}},
    {1076,  Button,     "写单线圈",               {16,  44,  68,  11}},
    {kNoId, GroupBox,   "寄存器",                 {12,  60,  76,  34}},
    {1075,  Button,     "读保持寄存器",           {16,  68,  68,  11}},
    {1074,  Button,     "写寄存器",               {16,  80,  68,  11}},
    {kNoId, GroupBox,   "恢复出厂设置",           {12,  96,  76,  46}},
    {1017,  Button,     "恢复到出厂默认设置",     {16,  104, 68,  11}},
    {1018,  Button,     "保存到出厂设置",         {16,  116, 68,  11}},
    {1019,  Button,     "恢复到出厂设置",         {16,  128, 68,  11}},
    {kNoId, GroupBox,   "批量下载",               {12,  144, 76,  70}},
    {1020,  Button,     "打开文件",               {16,  152, 68,  11}},
    {1021,  Button,     "保存到文件",             {16,  164, 68,  11}},
    {1090,  Button,     "比较…",                  {16,  176, 33,  11}},
    {1091,  Button,     "报告…",                  {51,  176, 33,  11}},
    {1022,  Button,     "批量下载数据",           {16,  188, 68,  11}},
    {1092,  Button,     "下载到当前设备…",        {16,  200, 68,  11}},

    {kNoId, GroupBox,   "详细设置",               {101, 4,   261, 220}},
    {kNoId, Static,     "操作模式",               {112, 14,  65,  8}},
    {1008,  ComboList,  "",                       {179, 12,  49,  30}},

    {kNoId, GroupBox,   "Modbus参数",             {107, 24,  127, 67}},
    {kNoId, Static,     "地址",                   {112, 33,  65,  8}},
    {1028,  Edit,       "",                       {179, 31,  49,  12}},
    {kNoId, Static,     "波特率",                 {112, 47,  65,  8}},
    {1024,  ComboList,  "",                       {179, 45,  49,  30}},
    {kNoId, Static,     "校验位",                 {112, 58,  65,  8}},
    {1025,  ComboList,  "",                       {179, 56,  49,  30}},
    {kNoId, Static,     "停止位",                 {112, 69,  65,  8}},
    {1026,  ComboList,  "",                       {179, 67,  49,  30}},
    {kNoId, Static,     "浮点数格式",             {112, 80,  65,  8}},
    {1027,  ComboList,  "",                       {179, 78,  49,  30}},

    {kNoId, GroupBox,   "PV量程",                 {107, 95,  127, 60}},
    {kNoId, Static,     "PV量程来源",             {112, 104, 65,  8}},
    {1034,  ComboList,  "",                       {179, 102, 49,  30}},
    {kNoId, Static,     "远程PV量程操作方式",     {112, 116, 65,  8}},
    {1035,  ComboList,  "",                       {179, 114, 49,  30}},
    {kNoId, Static,     "量程上限寄存器地址",     {112, 127, 65,  8}},
    {1037,  Edit,       "",                       {179, 125, 49,  12}},
    {kNoId, Static,     "量程下限寄存器地址",     {112, 141, 65,  8}},
    {1038,  Edit,       "",                       {179, 139, 49,  12}},

    {kNoId, GroupBox,   "设备状态",               {107, 157, 127, 47}},
    {kNoId, Static,     "寄存器地址",             {112, 165, 65,  8}},
    {1030,  Edit,       "",                       {179, 163, 49,  12}},
    {kNoId, Static,     "Bit模式",                {112, 179, 65,  8}},
    {1029,  ComboList,  "",                       {179, 177, 49,  30}},
    {kNoId, Static,     "读取功能代码",           {112, 192, 65,  8}},
    {1032,  ComboList,  "",                       {179, 190, 49,  30}},

    {kNoId, Static,     "有效设备变量数量",       {244, 16,  54,  8}},
    {1042,  ComboList,  "",                       {300, 14,  49,  30}},
    {kNoId, Static,     "设备变量选择",           {244, 27,  54,  8}},
    {1039,  ComboList,  "",                       {300, 25,  49,  30}},
    {kNoId, Static,     "读取功能代码",           {244, 38,  54,  8}},
    {1048,  ComboList,  "",                       {300, 36,  49,  30}},

    {kNoId, GroupBox,   "设备变量",               {240, 48,  117, 117}},
    {kNoId, Static,     "类型",                   {244, 56,  54,  8}},
    {1040,  ComboList,  "",                       {300, 54,  49,  30}},
    {kNoId, Static,     "单位",                   {244, 67,  54,  8}},
    {1041,  ComboList,  "",                       {300, 65,  49,  30}},
    {kNoId, EtchedHorz, "",                       {253, 80,  95,  1}},
    {kNoId, Static,     "默认单位",               {244, 88,  54,  8}},
    {1047,  ComboList,  "",                       {300, 86,  49,  30}},
    {kNoId, Static,     "传感器量程上限",         {244, 99,  54,  8}},
    {1044,  Edit,       "",                       {300, 97,  49,  12}},
    {kNoId, Static,     "传感器量程下限",         {244, 112, 54,  8}},
    {1045,  Edit,       "",                       {300, 110, 49,  12}},
    {kNoId, Static,     "最小跨度",               {244, 125, 54,  8}},
    {1046,  Edit,       "",                       {300, 123, 49,  12}},
    {kNoId, Static,     "寄存器地址",             {244, 138, 54,  8}},
    {1051,  Edit,       "",                       {300, 136, 49,  12}},
    {kNoId, Static,     "缩放因子",               {244, 151, 54,  8}},
    {1052,  Edit,       "",                       {300, 149, 49,  12}},

    {kNoId, Static,     "注：尽量将设备变量寄存器设置为连\n续的地址(以2递增)以提高读取速度。",
                                                  {244, 168, 110, 18}},
    {1093,  Button,     "寄存器浏览…",            {244, 188, 54,  11}},
    {1094,  Button,     "字节序查找…",            {300, 188, 54,  11}},
    {1095,  Button,     "查找仪表设置…",          {244, 203, 58,  14}},
    {1031,  Button,     "应用",                   {305, 203, 50,  14}, kDisabled},
    {1,     Button,     "确定",                   {335, 203, 22,  14}, kHidden | kDisabled},
    {2,     Button,     "取消",                   {335, 203, 22,  14}, kHidden | kDisabled},
};
// clang-format on

}  // namespace

// Returns a reference to one function-local static, so every caller gets the same template and the
// reference stays valid for the whole life of the program.
const DialogTemplate& GatewayTemplate() {
    // The first value is the template number that the page's header refers to, and the last one is
    // the control table above; the whole object is constexpr and built at compile time.
    static constexpr DialogTemplate kTemplate{133, "", 369, 231, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
