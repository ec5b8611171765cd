#pragma once

#include <QDialog>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/param_compare.h"
#include "model/storage_blocks.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kvx {

struct AppContext;
struct ChosenFile;

// "比较…": a configuration file beside the served gateway as last read, or,
// without one, beside a second file, one row per parameter under the titles
// of the pages' groups. Differing rows stand out and "只显示差异" hides the
// rest. With the gateway, "下载差异" writes the file's differing values into
// it, each read back, and the comparison follows what the device then holds.
class CompareDialog : public QDialog {
  public:
    // Told the rows written and read back, to show the device's values on
    // the pages.
    using ReadBackShown = std::function<void(std::span<const std::size_t> rows)>;

    CompareDialog(AppContext& context, ReadBackShown showReadBack, QWidget* parent = nullptr);

    // Asks for the file, and without a served gateway for the second one,
    // and compares; false when a file was not chosen or was refused.
    bool ChooseAndCompare();
    // The file beside the served gateway as last read.
    void CompareWithGateway(const ChosenFile& file);
    // Two files.
    void CompareFiles(const ChosenFile& left, const ChosenFile& right);
    // "下载差异": confirmed once, naming the device.
    void OnDownloadDifferences();

    const std::vector<ParamComparison>& comparisons() const { return comparisons_; }
    QTableWidget& table() { return *table_; }
    QCheckBox& onlyDifferences() { return *onlyDifferences_; }
    QString summary() const;
    // What is compared with what, above the table.
    QString sources() const;
    QPushButton& downloadButton() { return *download_; }

  private:
    void ShowSources(const std::string& filePath, const std::string& right);
    // The gateway's side names the gateway as its blocks hold it now.
    void ShowGatewaySource();
    void Compare();
    void FillTable();
    void AddTitleRow(std::int32_t group);
    void AddParameterRow(const ParamComparison& comparison);
    void ApplyFilter();

    AppContext& context_;
    ReadBackShown showReadBack_;
    bool withGateway_ = false;
    StorageBlocks file_;
    std::string filePath_;
    StorageBlocks right_;  // the second file; the gateway's blocks are read at each comparison
    std::vector<ParamComparison> comparisons_;
    QLabel* sources_;
    QTableWidget* table_;
    QCheckBox* onlyDifferences_;
    QLabel* summary_;
    QPushButton* download_;
};

}  // namespace kvx
