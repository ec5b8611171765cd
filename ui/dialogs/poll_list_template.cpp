#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

// clang-format off
constexpr TemplateControl kControls[] = {
    // id   kind      text              x    y    cx   cy   style
    {1079, Static,   "正在扫描地址...", {7,   7,   186, 8}},
    {1081, ListBox,  "",                {7,   19,  186, 92},  kSorted},
    {1053, Progress, "",                {7,   115, 186, 8}},
    {1,    Button,   "连接",            {35,  129, 50,  14},  kDefault | kDisabled},
    {3,    Button,   "停止扫描",        {89,  129, 50,  14}},
    {2,    Button,   "取消",            {143, 129, 50,  14},  kDisabled},
};
// clang-format on

}  // namespace

const DialogTemplate& PollListTemplate() {
    static constexpr DialogTemplate kTemplate{149, "扫描设备清单", 200, 150, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
