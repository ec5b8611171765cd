#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "model/register_explorer.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kvx {

struct AppContext;

// "寄存器浏览": a range of the instrument's holding registers, coils or
// discrete inputs read through the gateway's pass-through tests, a row per
// address with every reading of its value (each register as hexadecimal,
// unsigned and signed 16-bit; each pair as unsigned and signed 32-bit and as
// a float in the four byte orders, readings that cannot be a measurement
// greyed), or why there is none. Each test runs with the worker paused, the
// worker going on between tests; "停止" ends the reading after the test that
// runs. The rows can be saved as CSV.
class RegisterExplorerDialog : public QDialog {
  public:
    explicit RegisterExplorerDialog(AppContext& context, QWidget* parent = nullptr);

    // "开始": reads the range the controls name, showing each row as it comes;
    // returns when the range is read, stopped or the gateway failed.
    ExploreEnd Start();
    // "停止".
    void Stop() { stopRequested_ = true; }
    // "导出CSV…": the rows shown, saved where the user says; false when
    // nothing was saved.
    bool ExportCsv();
    // The rows as the file holds them.
    std::string CsvText() const;

    QComboBox& tableChoice() { return *table_; }
    QSpinBox& startBox() { return *start_; }
    QSpinBox& countBox() { return *count_; }
    QTableWidget& rows() { return *rows_; }
    QLabel& status() { return *status_; }
    QProgressBar& progress() { return *progress_; }

    void reject() override;

  private:
    ModbusReadTable ChosenTable() const;
    void SetUpColumns(ModbusReadTable table);
    bool Show(const AddressReading& row, std::uint32_t total);
    void SetRunning(bool running);

    AppContext& context_;
    QComboBox* table_;
    QSpinBox* start_;
    QSpinBox* count_;
    QPushButton* startButton_;
    QPushButton* stopButton_;
    QPushButton* exportButton_;
    QProgressBar* progress_;
    QLabel* status_;
    QTableWidget* rows_;
    ModbusReadTable shownTable_ = ModbusReadTable::HoldingRegisters;
    std::vector<AddressReading> readings_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool closeWhenStopped_ = false;
};

}  // namespace kvx
