#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

// clang-format off
constexpr TemplateControl kControls[] = {
    // id   kind      text         x   y   cx   cy
    {1052, Static,   "请稍候...", {7,  7,  172, 8}},
    {1053, Progress, "",          {7,  20, 172, 8}},
    {1054, Button,   "取消",      {68, 34, 50,  14}},
};
// clang-format on

}  // namespace

const DialogTemplate& ProgressTemplate() {
    static constexpr DialogTemplate kTemplate{142, "请稍候...", 186, 55, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
