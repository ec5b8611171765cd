#pragma once

#include <string>
#include <string_view>

namespace kvx::cli {

// kvxctl(1) in roff, made from the command and option tables that also make
// kvxctl's help, so that the two cannot tell different stories.
std::string ManualPage();

// `text` as roff running text: backslashes and minus signs escaped, a line
// that would start a request kept as text.
std::string RoffText(std::string_view text);

}  // namespace kvx::cli
