#pragma once

#include <string>
#include <vector>

namespace kvx {

// The outcome of one device procedure of this session (a loop test, a trim,
// a fine calibration, the PV zero), for the commissioning report.
struct ProcedureResult {
    std::string procedure;  // "回路测试", "4mA校准", ...
    std::string result;
};

// The last outcome of each procedure this connection ran, in the order the
// procedures first ran. Touched by the thread that runs the procedures.
class ProcedureResults {
  public:
    // Replaces the procedure's earlier outcome.
    void Record(std::string procedure, std::string result);
    const std::vector<ProcedureResult>& all() const { return results_; }
    // A new connection: what was done to the device before is not this one's.
    void Clear() { results_.clear(); }

  private:
    std::vector<ProcedureResult> results_;
};

}  // namespace kvx
