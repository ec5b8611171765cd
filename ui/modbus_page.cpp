#include "modbus_page.h"

#include "templates/dialog_templates.h"

namespace kvx {
namespace {

// Usable without a device: "打开文件", "批量下载数据".
constexpr int kNoDeviceButtons[] = {1020, 1022};
// Usable with a device: "保存到文件", the five Modbus tests, the three factory functions.
constexpr int kDeviceButtons[] = {1021, 1077, 1076, 1078, 1075, 1074, 1017, 1019, 1018};

}  // namespace

CDlgModbus::CDlgModbus(AppContext* context, QWidget* parent)
    : Page(ModbusTemplate(), parent), context_(context) {
    ResetButtons();
}

void CDlgModbus::ResetButtons() {
    fileLoaded_ = false;
    enableButtons(false);
}

void CDlgModbus::EnableDeviceButtons() {
    enableButtons(true);
}

void CDlgModbus::RebuildDeviceVarList() {
    // Placeholder: filled in with the page's device-variable procedures.
}

void CDlgModbus::RefreshUnitLists(int /*deviceClass*/) {
    // Placeholder: filled in with the page's device-variable procedures.
}

void CDlgModbus::enableButtons(bool deviceData) {
    for (const int id : kNoDeviceButtons) {
        setControlEnabled(id, !deviceData);
    }
    for (const int id : kDeviceButtons) {
        setControlEnabled(id, deviceData);
    }
}

}  // namespace kvx
