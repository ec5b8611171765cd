#pragma once

#include "page.h"

namespace kvx {

// Gateway settings page (template 133): the Modbus side, the device
// variables, the Modbus tests, the factory functions and the file buttons.
class CDlgModbus : public Page {
  public:
    explicit CDlgModbus(QWidget* parent = nullptr);

    // The buttons without device data: only opening a file and the batch
    // download; forgets a loaded file.
    void ResetButtons();
    // The buttons for a connected device.
    void EnableDeviceButtons();

    bool fileLoaded() const { return fileLoaded_; }

  private:
    void enableButtons(bool deviceData);

    bool fileLoaded_ = false;
};

}  // namespace kvx
