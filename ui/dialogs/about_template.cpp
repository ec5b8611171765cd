#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

using enum ControlKind;

// clang-format off
constexpr TemplateControl kControls[] = {
    // id     kind    text                          x    y   cx   cy   style
    {kNoId, Icon,   "",                           {14,  14, 21,  20}},
    {kNoId, Static, "KVX-2208配置软件，版本 2.1",  {42,  14, 114, 8}},
    {kNoId, Static, "HART 转 Modbus 网关配置工具", {42,  26, 114, 8}},
    {1,     Button, "确定",                       {113, 41, 50,  14}, kDefault},
};
// clang-format on

}  // namespace

const DialogTemplate& AboutTemplate() {
    static constexpr DialogTemplate kTemplate{100, "关于 KVX-2208配置软件", 170, 62, 10, kControls};
    return kTemplate;
}

}  // namespace kvx
