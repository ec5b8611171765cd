/*
 * Lines two parameter lists up by table row into side-by-side comparisons, then derives from them
 * the rows that a download of the differences writes and a count of differences within a scope.
 * CompareParameters merges both lists through a map ordered by row, so its output comes in row
 * order. RowsToDownload and CountDifferences only read the differs, writable and presence flags it
 * sets. InScope, for the configuration scope, keeps only writable rows other than row 0.
 */
#include "model/param_compare.h"

#include <algorithm>
#include <map>

namespace kvx {
namespace {

// The first row of the table: the device's poll address.
constexpr std::size_t kPollAddressRow = 0;

}  // namespace

std::vector<ParamComparison> CompareParameters(const std::vector<ParamEntry>& left,
                                               const std::vector<ParamEntry>& right) {
    // By table row, so that a parameter one side lacks still takes its place.
    std::map<std::size_t, ParamComparison> byRow;
    // Fills one side of the row's comparison through member pointers, so one lambda serves left
    // and right. try_emplace builds the comparison from the first entry seen for the row, and key,
    // label, group and writable come from that entry. A later entry for the same row, from either
    // list, only overwrites that side's text, flag and entry.
    const auto add = [&byRow](const ParamEntry& entry, std::string ParamComparison::*side,
                              bool ParamComparison::*present,
                              std::optional<ParamEntry> ParamComparison::*sideEntry) {
        auto [it, inserted] = byRow.try_emplace(entry.row, ParamComparison{entry.row,
                                                                           entry.key,
                                                                           entry.label,
                                                                           entry.group,
                                                                           {},
                                                                           {},
                                                                           false,
                                                                           entry.writable,
                                                                           false,
                                                                           false,
                                                                           {},
                                                                           {}});
        it->second.*side = ValueWithUnit(entry);
        it->second.*present = true;
        it->second.*sideEntry = entry;
    };
    for (const ParamEntry& entry : left) {
        add(entry, &ParamComparison::left, &ParamComparison::onLeft, &ParamComparison::leftEntry);
    }
    for (const ParamEntry& entry : right) {
        add(entry, &ParamComparison::right, &ParamComparison::onRight,
            &ParamComparison::rightEntry);
    }
    std::vector<ParamComparison> comparisons;
    comparisons.reserve(byRow.size());
    // differs compares the value-with-unit texts. A side that lacks the row has an empty text, so
    // left "4.5 mA" against a missing right differs, while a present side whose text and unit are
    // both empty does not.
    for (auto& [row, comparison] : byRow) {
        comparison.differs = comparison.left != comparison.right;
        comparisons.push_back(std::move(comparison));
    }
    return comparisons;
}

// A row present on only one side is never returned, nor is a read-only or an unchanged one.
std::vector<std::size_t> RowsToDownload(const std::vector<ParamComparison>& comparisons) {
    std::vector<std::size_t> rows;
    for (const ParamComparison& comparison : comparisons) {
        if (comparison.differs && comparison.writable && comparison.onLeft && comparison.onRight) {
            rows.push_back(comparison.row);
        }
    }
    return rows;
}

// Everything takes every row. Configuration takes a row only when it is writable and is not row 0,
// so a read-only row or a changed poll address is not counted.
bool InScope(const ParamComparison& comparison, CompareScope scope) {
    return scope == CompareScope::Everything ||
           (comparison.writable && comparison.row != kPollAddressRow);
}

// Example: differing rows 0, 20 (writable) and one read-only row give 3 for Everything and 1 for
// Configuration.
std::size_t CountDifferences(const std::vector<ParamComparison>& comparisons, CompareScope scope) {
    return static_cast<std::size_t>(std::count_if(
        comparisons.begin(), comparisons.end(), [scope](const ParamComparison& comparison) {
            return comparison.differs && InScope(comparison, scope);
        }));
}

}  // namespace kvx
