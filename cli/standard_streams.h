#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comm/file_system.h"

namespace kvx::cli {

// The name that stands for standard input where a file is read and for
// standard output where one is written, as shells' tools take it ("./-"
// names a file called "-").
inline constexpr std::string_view kStandardStream = "-";

inline bool IsStandardStream(std::string_view path) {
    return path == kStandardStream;
}

// The platform's files, and standard input for "-". Standard input is read
// once, as far as the largest buffer asked so far; every read of "-" starts
// from its first byte, so `diff - -` compares the same bytes.
class StandardInputFiles : public SystemFileSystem {
  public:
    FileReadResult ReadStart(const std::string& path, std::span<std::uint8_t> buffer) override;

  private:
    std::vector<std::uint8_t> taken_;
    bool ended_ = false;
    std::string error_;
};

// Writes `bytes` to standard output for "-", or replaces the file at `path`
// as a whole (a failed write leaves the old file). The reason when it could
// not, empty on success.
std::string WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kvx::cli
