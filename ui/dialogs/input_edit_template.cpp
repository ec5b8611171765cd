#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

// clang-format off
constexpr TemplateControl kControls[] = {
    // id   kind    text              x    y   cx   cy   style
    {1079, Static, "请输入电流值：", {7,  7,  125, 8}},
    {1009, Edit,   "",               {25, 21, 81,  14}},
    {1,    Button, "确定",           {15, 44, 50,  14}, kDefault},
    {2,    Button, "取消",           {74, 44, 50,  14}},
};
// clang-format on

}  // namespace

const DialogTemplate& InputEditTemplate() {
    static constexpr DialogTemplate kTemplate{144, "输入", 139, 65, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
