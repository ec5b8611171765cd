#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/dialogs/coil_set_dialog.h"
#include "ui/dialogs/device_values_dialog.h"
#include "ui/pages/page.h"
#include "ui/report/configuration_source.h"
#include "ui/report/report_parties_dialog.h"

namespace kvx {

struct AppContext;
class CompareDialog;

// Gateway settings page (template 133): the Modbus side, the device
// variables, the Modbus tests, the factory functions and the file buttons.
// The six device variables share one set of controls; the selection list
// 1039 decides which one the page shows.
class GatewayPage : public Page {
  public:
    // context is null only for a page shown without a world (layout tests).
    explicit GatewayPage(AppContext* context = nullptr, QWidget* parent = nullptr);

    // The buttons without device data: only opening a file and the batch
    // download; forgets a loaded file.
    void ResetButtons();
    // The buttons for a connected device.
    void EnableDeviceButtons();
    // The buttons as the last of the two above made them.
    void ApplyButtonRule();
    // Lists "设备变量0" .. the last valid device variable and selects the first.
    void RebuildDeviceVarList();
    // Refills the unit lists of the shown device variable for a class; -1 is
    // the class stored for it.
    void RefreshUnitLists(int deviceClass);
    // Enables the remote PV range controls exactly while the PV range source
    // is "远程".
    void ApplyPvSourceRule();

    int selectedDeviceVar() const { return selectedDeviceVar_; }
    bool fileLoaded() const { return fileLoaded_; }

    // The user's actions, as the page's controls run them.
    void OnDeviceVarSelected(int index);  // 1039 "设备变量选择"
    void OnClassSelected();               // 1040 "类型"
    void OnApply();                       // 1031 "应用"
    void OnFactoryFunction(int button);   // 1017, 1018, 1019
    void OnModbusTest(int function);      // 1077, 1078, 1075, 1076, 1074: functions 1, 2, 3, 5, 16
    void OnOpenFile();                    // 1020 "打开文件"
    void OnSaveFile();                    // 1021 "保存到文件"
    void OnBatchDownload();               // 1022 "批量下载数据"
    void OnDownloadToDevice();            // 1092 "下载到当前设备…"
    void OnCompare();                     // 1090 "比较…"
    void OnReport();                      // 1091 "报告…", and the window's menu
    void OnSettingsFinder();              // 1095 "查找仪表设置…"
    void OnRegisterExplorer();            // 1093 "寄存器浏览…"
    void OnByteOrderFinder();             // 1094 "字节序查找…"

    // The dialog "比较…" runs, its downloads shown on the pages; needs a
    // world.
    std::unique_ptr<CompareDialog> NewCompareDialog();
    // After rows were written and read back outside the worker: the pages
    // show what the device now holds, as after the worker's read of their
    // groups; the device-variable controls show the selected variable.
    void ShowReadBack(std::span<const std::size_t> rows);
    // The world the page works in; null without one.
    AppContext* context() const { return context_; }

    // The Modbus tests' settings dialog; CoilSetDialog until replaced (tests
    // answer it from a script).
    void SetCoilSetDialog(CoilSetDialogRunner dialog) { coilSetDialog_ = std::move(dialog); }
    // Where the batch download finds its port: the main window's port list.
    void SetPortNameSource(std::function<std::string()> portName) {
        portName_ = std::move(portName);
    }
    // Told when a file's values are shown as changes for the connected device.
    void SetPendingShownHook(std::function<void()> hook) { pendingShown_ = std::move(hook); }
    // The dialog of the device's own values that "下载到当前设备…" asks with;
    // DeviceValuesDialog until replaced (tests answer it from a script).
    void SetDeviceValuesDialog(DeviceValuesDialogRunner dialog) {
        deviceValuesDialog_ = std::move(dialog);
    }
    // What "报告…" asks before it writes; ReportPartiesDialog until replaced.
    void SetReportPartiesDialog(ReportPartiesDialogRunner dialog) {
        reportPartiesDialog_ = std::move(dialog);
    }
    // Told after a download into the connected device has ended.
    void SetDownloadedHook(std::function<void()> hook) { downloaded_ = std::move(hook); }

  private:
    void enableButtons(bool deviceData);
    bool deviceButtons_ = false;
    void ConnectControls();
    bool DeviceConnected() const;
    // The port the main window's list shows.
    std::string PortName() const;
    // The stored values of a group: as the device's without a device, as
    // changes to send while one is connected.
    void ShowStored(std::int32_t group);
    // The file the last download into a gateway took, read again; nothing
    // when there is none or it is gone.
    std::optional<ChosenFile> RememberedConfigFile();
    // The file with the device's own values written into the connected
    // device, the pages showing what it read back, the outcome logged.
    void DownloadToDevice(const ChosenFile& file, const std::vector<TypedValue>& values);

    AppContext* context_;
    int selectedDeviceVar_ = 0;
    bool fileLoaded_ = false;
    CoilSetDialogRunner coilSetDialog_;
    std::function<std::string()> portName_;
    std::function<void()> pendingShown_;
    DeviceValuesDialogRunner deviceValuesDialog_;
    ReportPartiesDialogRunner reportPartiesDialog_;
    std::function<void()> downloaded_;
};

}  // namespace kvx
