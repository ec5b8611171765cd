/*
 * Turns a device tag, or several parts, into a name the save dialog can propose. ProposedFileName
 * cuts trailing blanks from each part, skips parts that are left empty, and joins the rest with
 * '_'. ProposedConfigFileName then replaces forbidden and control bytes one by one, taking the
 * two-byte UTF-8 C1 controls as a single character. It trims the ends and puts a '_' after a stem
 * that names a reserved device. The result may be empty.
 */
#include "comm/config_file_name.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kvx {

namespace {

constexpr std::string_view kForbidden = "/\\:*?\"<>|";
constexpr char kReplacement = '_';
constexpr char kPartSeparator = '_';

// Names Windows keeps for devices, with or without an extension.
constexpr std::array<std::string_view, 22> kReservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

bool IsC0OrDelete(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// U+0080..U+009F, the C1 controls, are 0xC2 0x80..0x9F in UTF-8.
bool IsC1At(std::string_view text, std::size_t i) {
    // The size check comes before the second byte is read. A lone 0xC2 at the end is not C1, and
    // it is copied as it is.
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

std::string ReplaceForbidden(std::string_view tag) {
    std::string name;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        // The two bytes of a C1 control become one '_', e.g. "A\xC2\x85B" gives "A_B". All other
        // bytes of multi-byte UTF-8 are 0x80 or above, so they pass through unchanged.
        if (IsC1At(tag, i)) {
            name += kReplacement;
            ++i;
        } else if (IsC0OrDelete(c) || kForbidden.find(tag[i]) != std::string_view::npos) {
            name += kReplacement;
        } else {
            name += tag[i];
        }
    }
    return name;
}

// Only spaces are cut at the front, and spaces and dots at the back: "  PT.. " gives "PT", ".x"
// stays ".x", and "..." or " . " gives an empty name.
std::string_view Trim(std::string_view name) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = name.find_last_not_of(" .");
    if (last == std::string_view::npos || last < first) {
        return {};
    }
    return name.substr(first, last - first + 1);
}

bool IsReservedStem(std::string_view stem) {
    return std::any_of(kReservedNames.begin(), kReservedNames.end(), [stem](std::string_view r) {
        // std::equal with both ranges also requires equal lengths, so "com1" matches but "COM10"
        // and the empty stem do not.
        return std::equal(stem.begin(), stem.end(), r.begin(), r.end(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        });
    });
}

}  // namespace

std::string ProposedConfigFileName(std::string_view tag) {
    const std::string replaced = ReplaceForbidden(tag);
    std::string name(Trim(replaced));
    // The stem ends at the first dot, or at the end when there is no dot: "nul.txt" becomes
    // "nul_.txt" and "CON" becomes "CON_". This check runs after trimming, so "CON " is caught as
    // well.
    const std::size_t stemEnd = std::min(name.find('.'), name.size());
    if (IsReservedStem(std::string_view(name).substr(0, stemEnd))) {
        name.insert(stemEnd, 1, kReplacement);
    }
    return name;
}

// Leading blanks inside a part are kept; only the whole name's leading blanks are removed later by
// Trim. For example, parts "PT-101  " and "   " give "PT-101", with no trailing separator.
std::string ProposedFileName(std::initializer_list<std::string_view> parts) {
    std::string name;
    for (const std::string_view part : parts) {
        // A tag padded with blanks would leave them inside the name.
        const std::size_t end = part.find_last_not_of(' ');
        if (end == std::string_view::npos) {
            continue;
        }
        if (!name.empty()) {
            name += kPartSeparator;
        }
        name += part.substr(0, end + 1);
    }
    return ProposedConfigFileName(name);
}

}  // namespace kvx
