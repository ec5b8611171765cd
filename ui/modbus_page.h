#pragma once

#include "page.h"

namespace kvx {

struct AppContext;

// Gateway settings page (template 133): the Modbus side, the device
// variables, the Modbus tests, the factory functions and the file buttons.
class CDlgModbus : public Page {
  public:
    // context is null only for a page shown without a world (layout tests).
    explicit CDlgModbus(AppContext* context = nullptr, QWidget* parent = nullptr);

    // The buttons without device data: only opening a file and the batch
    // download; forgets a loaded file.
    void ResetButtons();
    // The buttons for a connected device.
    void EnableDeviceButtons();
    // Lists "设备变量0" .. the last valid device variable and selects the first.
    void RebuildDeviceVarList();
    // Refills the unit lists of the shown device variable for a class; -1 is
    // the class stored for it.
    void RefreshUnitLists(int deviceClass);

    int selectedDeviceVar() const { return selectedDeviceVar_; }

    bool fileLoaded() const { return fileLoaded_; }

  private:
    void enableButtons(bool deviceData);

    AppContext* context_;
    int selectedDeviceVar_ = 0;
    bool fileLoaded_ = false;
};

}  // namespace kvx
