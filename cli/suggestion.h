#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx::cli {

// " (did you mean NAME?)" for the known name closest to a mistyped one, when
// it is close enough to be the one meant; empty otherwise.
std::string DidYouMean(std::string_view typed, const std::vector<std::string_view>& known);

}  // namespace kvx::cli
