#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ansi_codec.h"
#include "model/per_device_values.h"
#include "model/storage_blocks.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace kvx {

// What "下载到当前设备…" shows before it writes.
struct DeviceValuesInput {
    std::string filePath;     // the configuration file
    StorageBlocks file;       // its values
    StorageBlocks device;     // the connected device's, as last read
    std::string deviceLabel;  // "地址 3，位号 PT-3"
    // The warning for a tag another device on the loop answers with; empty
    // when none does. May be empty (no loop known).
    std::function<std::string(std::string_view tag)> tagElsewhere;
};

// What the user chose.
struct DeviceValuesChoice {
    enum class Action { Download, ChooseFile, Cancel };
    Action action = Action::Cancel;
    // For Download: each of the device's own values as typed, in the order of
    // PerDeviceRows.
    std::vector<TypedValue> values;
};

// The dialog as the gateway page runs it; tests answer it from a script.
using DeviceValuesDialogRunner = std::function<DeviceValuesChoice(const DeviceValuesInput&)>;

// The download into the connected device, asked once: which file, which
// device, and the values that must differ from one device to the next (tag,
// long tag, descriptor, message, date, final assembly number, poll address)
// beside the file's and the device's, editable. They start as the file's,
// the poll address as the device's own, which a file from another gateway
// would otherwise move. A tag equal to the file's while the file comes from
// another device, or to another loop device's, is warned about; a value that cannot be written is
// named and keeps "下载" unavailable.
class DeviceValuesDialog : public QDialog {
  public:
    DeviceValuesDialog(const DeviceValuesInput& input, const AnsiCodec& codec,
                       QWidget* parent = nullptr);

    // Shows the dialog modally and hands back the choice.
    static DeviceValuesChoice Run(const DeviceValuesInput& input, const AnsiCodec& codec,
                                  QWidget* parent);

    DeviceValuesChoice choice() const;
    // Columns: parameter, the file's value, the device's value, the value to write.
    QTableWidget& table() { return *table_; }
    // The tag warning and the refusal of a value; empty when there is none.
    QString warning() const;
    QString refusal() const;
    QPushButton& downloadButton() { return *download_; }
    QPushButton& otherFileButton() { return *otherFile_; }

  private:
    void FillTable();
    // Checks the typed values whole, as the download will, after each edit.
    void Check();
    std::vector<TypedValue> TypedValues() const;

    const DeviceValuesInput input_;
    const AnsiCodec& codec_;
    DeviceValuesChoice::Action action_ = DeviceValuesChoice::Action::Cancel;
    QTableWidget* table_;
    QLabel* warning_;
    QLabel* refusal_;
    QPushButton* otherFile_;
    QPushButton* download_;
};

}  // namespace kvx
