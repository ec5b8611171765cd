#pragma once

#include <string>

namespace kvx {

// UTF-8 <-> UTF-16 for the wide Windows calls; invalid input gives an empty result.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

// The system's text for an error code (a DWORD from GetLastError), in the
// user's language.
std::string SystemErrorText(unsigned long error);

}  // namespace kvx
