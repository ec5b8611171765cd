#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>

#include "model/byte_order_finder.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace kvx {

struct AppContext;

// "字节序查找": which float byte order the gateway should decode device
// variable n with. Read with function 3, the variable's register pair is read
// raw through the pass-through tests and shown in the four orders; read with
// function 4, which the tests cannot read, the gateway decodes it in each
// order itself, asked first, the loop current held at its present value and
// the original order put back after. Beside the four readings: the value the
// gateway reports over HART and the order it is set to; readings that cannot
// be a measurement marked. The technician picks one: it is written through
// the write plan and the variable read again.
class ByteOrderDialog : public QDialog {
  public:
    ByteOrderDialog(AppContext& context, std::int32_t variable, QWidget* parent = nullptr);

    // Reads what the dialog shows; false when there is nothing to show (the
    // reason already told, or the technician declined the trial).
    bool Find();
    // "写入所选字节序": the selected order written, the variable read again.
    bool ApplySelected();
    bool Apply(std::uint32_t format);

    // A row per float format: order, reading, remark.
    QTableWidget& readings() { return *readings_; }
    QLabel& gatewayValue() { return *gatewayValue_; }
    QLabel& outcome() { return *outcome_; }
    QPushButton& applyButton() { return *apply_; }

  private:
    bool ShowPair(const VariableSource& source);
    bool ShowTrial(const VariableSource& source);
    void ShowReading(std::uint32_t format, const QString& value, FloatDoubt doubt,
                     const QString& remark);
    void ShowGatewayValue(const QString& prefix);
    void SelectLikely(const std::array<bool, kFloatOrderCount>& plausible);

    AppContext& context_;
    std::int32_t variable_;
    std::optional<VariableSource> source_;
    QLabel* heading_;
    QTableWidget* readings_;
    QLabel* gatewayValue_;
    QLabel* outcome_;
    QPushButton* apply_;
};

}  // namespace kvx
