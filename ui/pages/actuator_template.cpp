#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

// An empty page: only the two standard buttons, at the usual place of a new dialog.
// clang-format off
constexpr TemplateControl kControls[] = {
    // id  kind    text    x    y    cx  cy   style
    {1,  Button, "确定", {209, 179, 50, 14}, kDefault},
    {2,  Button, "取消", {263, 179, 50, 14}},
};
// clang-format on

}  // namespace

const DialogTemplate& ActuatorTemplate() {
    static constexpr DialogTemplate kTemplate{151, "", 320, 200, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
