/*
 * Helpers shared by the trace and map readers for splitting text into lines and blank-separated
 * fields and for quoting a field in error messages.
 */
#include "sim/text_fields.h"

#include <cstddef>

namespace kvx::sim {
namespace {

constexpr std::size_t kQuotedMax = 24;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    return text;
}

std::string_view takeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // With no '\n' left, the line is the whole rest and `text` becomes empty, which ends the
    // callers' loops.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Stripping the '\r' lets files with CRLF line ends parse the same way as LF files.
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::vector<std::string_view> fieldsOf(std::string_view line, char commentStart) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        if (isBlank(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !isBlank(line[end])) {
            ++end;
        }
        const std::string_view field = line.substr(at, end - at);
        // A comment starts only at the beginning of a field: "a;b" stays a field, while "a ;b"
        // ends the line after "a".
        if (field.front() == commentStart) {
            break;
        }
        fields.push_back(field);
        at = end;
    }
    return fields;
}

std::string quoted(std::string_view field) {
    if (field.size() <= kQuotedMax) {
        return "'" + std::string(field) + "'";
    }
    std::size_t cut = kQuotedMax;
    // field[cut] is the first byte that gets dropped. Stepping back over UTF-8 continuation bytes
    // (10xxxxxx) makes the cut fall at the start of a character.
    while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80) {
        --cut;  // never half a UTF-8 character
    }
    return "'" + std::string(field.substr(0, cut)) + "...'";
}

}  // namespace kvx::sim
