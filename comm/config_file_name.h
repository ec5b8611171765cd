#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kvx {

// The file name the save dialog proposes for a device's tag (UTF-8): every
// character a file name cannot hold ('/', '\', ':', '*', '?', '"', '<', '>',
// '|' and control characters) becomes '_', blanks at both ends and dots at
// the end are dropped (Windows drops those itself), and a name that Windows
// reserves for a device (CON, NUL, COM1, ...) gets a '_' after it. Empty
// when nothing is left: the dialog then proposes no name.
std::string ProposedConfigFileName(std::string_view tag);

// A file name the save dialogs propose: the parts that are not empty (what
// the file is, the device's tag, the date "2026-12-13") joined by '_', then
// made fit for a file name as above.
std::string ProposedFileName(std::initializer_list<std::string_view> parts);

}  // namespace kvx
