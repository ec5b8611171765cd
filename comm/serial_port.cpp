#include "comm/serial_port.h"

namespace kvx {

PortOpenResult PortOpened() {
    return {};
}

PortOpenResult PortMissingOrBusy(const std::string& name) {
    return {PortOpenStatus::MissingOrBusy, name + kPortMissingOrBusyText};
}

PortOpenResult PortSettingsRefused() {
    return {PortOpenStatus::SettingsRefused, kPortSettingsErrorText};
}

}  // namespace kvx
