#pragma once

#include <string_view>

namespace kvx {

// The tool's name and version as its About box shows them, for the documents
// it writes (reports, traces).
inline constexpr std::string_view kToolName = "KVX-2208配置软件";
inline constexpr std::string_view kToolVersion = "2.1";

}  // namespace kvx
