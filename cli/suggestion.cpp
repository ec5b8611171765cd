/*
 * Suggests the known name closest to a mistyped one, by an edit distance that counts a swap of
 * neighbouring letters as one slip and keeps only three rows of the table.
 */
#include "cli/suggestion.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace kvx::cli {
namespace {

// Letters inserted, removed, changed or two neighbours swapped.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // before holds row i-2, which the swap test needs.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            // For "ab" against "ba", this gives 1 instead of the 2 that two changes would cost.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // Rotates the rows; after the last pass previous holds the final row, and for an empty a
        // it is still 0..b.size().
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

}  // namespace

std::string DidYouMean(std::string_view typed, const std::vector<std::string_view>& known) {
    // Two slips at most, and fewer than half of what was typed.
    constexpr std::size_t kMostSlips = 2;
    std::string_view best;
    // Starting at 3 keeps only distances up to 2; on a tie the earlier known name stays.
    std::size_t bestDistance = kMostSlips + 1;
    for (const std::string_view name : known) {
        const std::size_t distance = EditDistance(typed, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    // An exact match suggests nothing; "hlep" against "help" (1) passes since 2 < 4, while a
    // 2-letter typo at distance 1 fails.
    if (best.empty() || bestDistance == 0 || 2 * bestDistance >= typed.size()) {
        return {};
    }
    return " (did you mean " + std::string(best) + "?)";
}

}  // namespace kvx::cli
