#pragma once

#include <QString>

#include "page.h"

class QTabWidget;

namespace kvx {

struct AppContext;

class CDlgActuator;
class CDlgBaseInfo;
class CDlgConfig;
class CDlgModbus;
class CDlgProcess;

// The main window (dialog 102): the tab control with the four pages, the
// connection controls, the log list and the progress bar.
class CPRV0486Dlg : public Page {
  public:
    static constexpr int kLogLines = 50;

    // context is null only for a window shown without a world (layout tests).
    explicit CPRV0486Dlg(AppContext* context = nullptr, QWidget* parent = nullptr);

    QTabWidget& tabs() { return *tabs_; }
    CDlgBaseInfo& baseInfoPage() { return *baseInfo_; }
    CDlgConfig& configPage() { return *config_; }
    CDlgProcess& processPage() { return *process_; }
    CDlgModbus& modbusPage() { return *modbus_; }
    CDlgActuator& actuatorPage() { return *actuator_; }

    // The page that shows a parameter group: 0 basic settings, 1 configuration,
    // 2 process variables, any other the gateway settings.
    Page& PageOfGroup(int group);

    // A line for the log list: inserted on top, the list keeps the newest 50.
    void OnLogLine(const QString& text);

    void ShowAbout();

  private:
    QTabWidget* tabs_;
    CDlgBaseInfo* baseInfo_;
    CDlgConfig* config_;
    CDlgProcess* process_;
    CDlgModbus* modbus_;
    CDlgActuator* actuator_;
};

}  // namespace kvx
