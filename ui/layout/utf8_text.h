#pragma once

#include <string_view>

#include <QString>

namespace kvx {

// The layers below the window hold their texts as UTF-8 in standard strings.
inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kvx
