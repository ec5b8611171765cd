/*
 * Lays out the process variables page as a constant table of controls, with positions in the
 * columns' x, y, cx and cy units: a chart area across the top, a "动态变量" group of value rows, and a
 * "统计信息" group of three texts that start at zero. Each value row pairs a check box with a disabled
 * edit and a unit label. "百分比" is the exception: its label is a plain static, so the page has no
 * series toggle for it. The ids are the ones the page code looks up to place the trend chart, bind
 * the series check boxes and rewrite the statistics texts.
 */
#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

// clang-format off
constexpr TemplateControl kControls[] = {
    // id     kind       text            x    y    cx   cy   style
    {1032,  Chart,     "",             {7,   7,   355, 144}},

    {kNoId, GroupBox,  " 动态变量",    {7,   154, 272, 55}},
    {1070,  CheckBox,  "第一变量",     {13,  166, 37,  10}},
    {1009,  Edit,      "",             {50,  165, 44,  12}, kDisabled},
    {1059,  Static,    "%",            {96,  167, 48,  8}},
    {1071,  CheckBox,  "环路电流",     {13,  180, 37,  10}},
    {1010,  Edit,      "",             {50,  179, 44,  12}, kDisabled},
    {1060,  Static,    "mA",           {96,  181, 48,  8}},
    {1072,  Static,    "百分比",       {26,  195, 23,  8}},
    {1011,  Edit,      "",             {50,  193, 44,  12}, kDisabled},
    {1062,  Static,    "%",            {96,  195, 48,  8}},
    {1067,  CheckBox,  "第二变量",     {147, 166, 37,  10}},
    {1012,  Edit,      "",             {184, 165, 44,  12}, kDisabled},
    {1063,  Static,    "%",            {229, 167, 48,  8}},
    {1068,  CheckBox,  "第三变量",     {147, 180, 37,  10}},
    {1013,  Edit,      "",             {184, 179, 44,  12}, kDisabled},
    {1064,  Static,    "%",            {229, 181, 48,  8}},
    {1069,  CheckBox,  "第四变量",     {147, 194, 37,  10}},
    {1014,  Edit,      "",             {184, 193, 44,  12}, kDisabled},
    {1066,  Static,    "%",            {229, 195, 48,  8}},

    {kNoId, GroupBox,  "统计信息",     {287, 154, 75,  55}},
    {1073,  Static,    "轮询地址：0",  {293, 167, 38,  8}},
    {1061,  Static,    "通讯次数：0",  {293, 181, 69,  8}},
    {1065,  Static,    "错误次数：0",  {293, 195, 69,  8}},
};
// clang-format on

}  // namespace

const DialogTemplate& ProcessTemplate() {
    // A function-local constexpr static, so every caller gets a reference to the same object,
    // which lives as long as the program.
    static constexpr DialogTemplate kTemplate{132, "", 369, 228, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
