#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/window_messages.h"
#include "ui/pages/page.h"
#include "ui/pages/write_protect_view.h"

class QTabWidget;

namespace kvx {

struct AppContext;
class ActuatorPage;
class BaseInfoPage;
class ConfigPage;
class GatewayPage;
class ProcessPage;
class QtMainWindowLink;

// The main window (dialog 102): the tab control with the four pages, the
// connection controls, the log list and the progress bar. With a world it is
// the main window of that world's shared state from construction to
// destruction, and turns the background threads' messages into changes of
// its controls and of its pages' controls.
class TrafficMonitor;

class MainWindow : public Page {
  public:
    static constexpr int kLogLines = 50;

    // context is null only for a window shown without a world (layout tests):
    // it then has no connection and ignores the worker's messages.
    explicit MainWindow(AppContext* context = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    QTabWidget& tabs() { return *tabs_; }
    BaseInfoPage& baseInfoPage() { return *baseInfo_; }
    ConfigPage& configPage() { return *config_; }
    ProcessPage& processPage() { return *process_; }
    GatewayPage& gatewayPage() { return *gateway_; }
    ActuatorPage& actuatorPage() { return *actuator_; }

    // The page that shows a parameter group: 0 basic settings, 1 configuration,
    // 2 process variables, any other the gateway settings.
    Page& PageOfGroup(int group);

    // Puts a port the user named (a simulator's terminal, say) at the head of
    // the port list and selects it.
    void AddUserPort(const QString& port);

    // A line for the log list: inserted on top, the list keeps the newest 50.
    void OnLogLine(const QString& text);
    // WM_WORKER_EVENT: code is one of the EV_ codes, the others are ignored.
    void OnWorkerEvent(std::int32_t argument, std::int32_t code);
    // Button texts and states that follow the connected poll address.
    void UpdateConnectionState();
    // A control message of the parameter code to a control of the page that
    // owns the group; nothing for a control the page does not have.
    void ApplyControlMessage(int group, int controlId, ControlMessage message, const QString& text);
    // The text of that control; nothing when the page has no such control.
    std::optional<QString> PageControlText(int group, int controlId);

    // A device is connected (the worker's, or a batch download's).
    bool IsConnected() const;
    // The loop's devices as this session's scans found them, the connected
    // one and those commissioned in this session marked.
    void ShowLoopDevices();
    // On a screen narrower than the window with its loop panel (1024 pixels)
    // the panel becomes a small window of its own, shown when a search finds
    // devices and from the window's menu, and the window keeps the width it
    // has without it.
    void FitToScreenWidth(int availableWidth);
    // The loop panel's own window, or null while the panel is in the window.
    QWidget* loopDevicesWindow() const { return loopWindow_; }

    void ShowAbout();
    // 通讯监视 (F8 or the window's menu): the frames on the line, live.
    void ShowTrafficMonitor();

    // Called with each worker event after the window has handled it (the
    // program's test options watch the connection with it).
    using WorkerEventHook = std::function<void(std::int32_t argument, std::int32_t code)>;
    void SetWorkerEventHook(WorkerEventHook hook) { eventHook_ = std::move(hook); }

  protected:
    // "退出" and the close box: stop every background thread first.
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnConnect();
    void OnSearchOrDisconnect();
    // A device of the loop's list chosen (double-click, Enter or
    // "切换到所选设备"): the connected one let go, the chosen one connected.
    void OnSwitchToListed();
    void SetUpLoopDeviceList();
    // The loop panel's own window shown and raised, placed the first time.
    void ShowLoopDevicesWindow();
    // The poll address of the device selected in the loop's list; -1 for none.
    std::int32_t SelectedLoopAddress() const;
    void UpdateSwitchButton();
    // The served device's line follows its tag and address.
    void ShowServedDevice();
    // The name a saved trace gets: what it is, the connected device's tag,
    // today's date.
    std::string TraceFileName() const;
    // The port the user connects on is the one offered at the next start.
    void RememberPort();
    void SelectRememberedPort();
    void OnGroupWritten(std::int32_t group);
    void OnGroupRead(std::int32_t group);
    void OnStatistics();
    void OnValuesRefreshed(std::int32_t refresh);
    void OnFollowUpRead(std::int32_t action);
    void HandleWorkerEvent(std::int32_t argument, std::int32_t code);
    // The configuration page's range edits are locked while the gateway takes
    // the PV range from the Modbus slave and may not write it there.
    void ApplyRangeRule();
    void FillPortList(const std::vector<std::string>& ports);
    bool ActuatorSupported() const;
    std::uint32_t WriteRequests() const;
    // Marks every writable control whose value the connected device does not
    // hold yet (a loaded file's, or one typed and not applied), and the tabs
    // that have any.
    void MarkPendingValues();
    void ClearPendingMarks();
    // The parameter groups whose values the pages show: the shown device
    // variable's only, and none whose read is still to come.
    std::vector<std::int32_t> ShownGroups() const;
    // The shown groups with values the device does not hold, as group bits.
    std::uint32_t PendingGroups();
    // A value typed or chosen on a page is marked like a loaded file's.
    void MarkTypedChanges();
    // The title and the configuration page tell a fixed loop current.
    void ShowLoopCurrentFixed(bool fixed);
    // The pages' fields follow the device's write protection.
    // Makes the gateway page unavailable while the connected device is no
    // gateway, saying why.
    void ShowDeviceKind();
    void UpdateWriteProtect();
    void SetPendingMark(int group, int controlId, bool pending);

    AppContext* context_;
    QWidget* loopWindow_ = nullptr;
    // The scans the panel's window was last shown for: it comes back after each search.
    std::uint32_t loopScansShown_ = 0;
    QTabWidget* tabs_;
    BaseInfoPage* baseInfo_;
    ConfigPage* config_;
    ProcessPage* process_;
    GatewayPage* gateway_;
    ActuatorPage* actuator_;
    std::unique_ptr<QtMainWindowLink> link_;
    TrafficMonitor* monitor_ = nullptr;  // made when first shown, a child of the window
    WorkerEventHook eventHook_;
    bool closing_ = false;
    bool pendingMarked_ = false;  // some control carries the mark
    WriteProtectView writeProtect_;
};

}  // namespace kvx
