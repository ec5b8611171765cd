/*
 * Keeps one outcome per procedure name in a vector; Record overwrites an earlier outcome in place,
 * so a rerun keeps its first position.
 */
#include "model/procedure_results.h"

#include <algorithm>
#include <utility>

namespace kvx {

void ProcedureResults::Record(std::string procedure, std::string result) {
    const auto earlier =
        std::find_if(results_.begin(), results_.end(),
                     [&](const ProcedureResult& each) { return each.procedure == procedure; });
    if (earlier != results_.end()) {
        earlier->result = std::move(result);
        return;
    }
    results_.push_back({std::move(procedure), std::move(result)});
}

}  // namespace kvx
