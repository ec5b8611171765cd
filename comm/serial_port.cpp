/*
 * Builds the PortOpenResult values that the ports return, pairing a status with the warning text.
 */
#include "comm/serial_port.h"

#include <cerrno>

namespace kvx {

PortOpenResult PortOpened() {
    // The default result is Opened with an empty message, which ok() accepts.
    return {};
}

PortOpenResult PortMissingOrBusy(const std::string& name) {
    return {PortOpenStatus::MissingOrBusy, name + kPortMissingOrBusyText};
}

PortOpenResult PortNotOpened(const std::string& name, int systemError) {
    // Every case yields MissingOrBusy and only the text differs; errors not listed, such as
    // ENOENT, get the generic text.
    switch (systemError) {
        case 0:
            return {PortOpenStatus::MissingOrBusy, name + " 不是串口！"};
        case EACCES:
        case EPERM:
            return {PortOpenStatus::MissingOrBusy,
                    "没有权限打开 " + name +
                        "：请将用户加入 dialout 组（sudo usermod -aG dialout $USER）后重新登录"};
        case EBUSY:
        case EWOULDBLOCK:
            return {PortOpenStatus::MissingOrBusy,
                    name +
                        " 正被另一个程序使用（新插入的USB调制解调器常被 ModemManager "
                        "探测片刻）：请关闭该程序或稍后重试"};
        default:
            return PortMissingOrBusy(name);
    }
}

PortOpenResult PortSettingsRefused() {
    return {PortOpenStatus::SettingsRefused, kPortSettingsErrorText};
}

}  // namespace kvx
