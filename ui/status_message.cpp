/*
 * Fills a text's one "%d" with the status, cut to 255 characters.
 */
#include "status_message.h"

#include <array>
#include <cstdio>

namespace kvx {

std::string FormatStatus(const char* format, int status) {
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), format, status);
    return text.data();
}

}  // namespace kvx
