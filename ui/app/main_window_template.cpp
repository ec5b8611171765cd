#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

constexpr const char* kPollAddresses[] = {"0", "1", "2",  "3",  "4",  "5",  "6",  "7",
                                          "8", "9", "10", "11", "12", "13", "14", "15"};

// clang-format off
constexpr TemplateControl kControls[] = {
    // id     kind        text         x    y    cx   cy
    {1000,  Tab,        "",          {7,   7,   369, 240}},
    {kNoId, BlackFrame, "",          {7,   250, 369, 1}},
    {1005,  ComboList,  "",          {7,   256, 122, 30}},  // log list, newest first
    {kNoId, Static,     "端口",      {143, 257, 16,  8}},
    {1003,  ComboList,  "",          {160, 256, 37,  30}},  // COM port
    {kNoId, Static,     "地址",      {200, 257, 15,  8}},
    {1004,  ComboList,  "",          {217, 256, 22,  30}, kNoStyle, kPollAddresses},
    {1007,  Button,     "连接",      {242, 254, 44,  14}},
    {1009,  Button,     "搜索地址",  {287, 254, 44,  14}},
    {2,     Button,     "退出",      {332, 254, 44,  14}},
    {1053,  Progress,   "",          {7,   273, 369, 6}},
    // The loop's devices, kept from the last search for switching between them.
    {1102,  GroupBox,   "回路设备",  {383, 7,   162, 240}},
    {1100,  Table,      "",          {388, 18,  152, 206}},
    {1101,  Button,     "切换到所选设备", {388, 228, 152, 14}},
};
// clang-format on

}  // namespace

const DialogTemplate& MainWindowTemplate() {
    static constexpr DialogTemplate kTemplate{102, "KVX-2208配置软件V2.1", 552, 283, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
