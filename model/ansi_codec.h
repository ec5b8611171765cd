#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kvx {

// Converts texts between UTF-8 (everything above the wire) and the 8-bit
// ANSI code page the gateway's texts, the storage blocks and configuration
// files use. The code page is GBK (Windows code page 936) unless the
// environment variable KVX_CODEPAGE names another one ("CP1252", "BIG5",
// "936", ...); an unknown name falls back to GBK.
//
// Bad input never fails: a character the code page lacks, or a broken UTF-8
// sequence, becomes "?"; bytes that are no character of the code page become
// U+FFFD. One object serves every thread; calls are serialised inside.
class AnsiCodec {
  public:
    static constexpr std::string_view kDefaultCodePage = "GBK";
    static constexpr const char* kEnvironmentVariable = "KVX_CODEPAGE";

    // The code page named by KVX_CODEPAGE, GBK when it is unset or unknown.
    AnsiCodec();
    // The named code page, GBK when the name is unknown.
    explicit AnsiCodec(std::string_view codePage);
    ~AnsiCodec();

    AnsiCodec(const AnsiCodec&) = delete;
    AnsiCodec& operator=(const AnsiCodec&) = delete;

    // The code page actually in use.
    const std::string& codePage() const;
    // False when no converter could be opened at all; then only ASCII passes
    // and every other character becomes "?" or U+FFFD.
    bool usable() const;

    std::string toAnsi(std::string_view utf8) const;
    // The longest leading part of the text that fits into maxBytes without
    // cutting a double-byte character in half.
    std::string toAnsi(std::string_view utf8, std::size_t maxBytes) const;
    std::string fromAnsi(std::string_view ansi) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvx
