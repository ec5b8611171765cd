#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "comm/file_system.h"

namespace kvx {

enum class ReplaceStatus {
    Replaced,
    NotCreated,  // no new file could be made beside the old one, or the old one is write-protected
    Failed,      // writing, flushing or the final rename failed
};

struct ReplaceResult {
    ReplaceStatus status = ReplaceStatus::Replaced;
    std::string error;  // the system's text, when it gave one
};

// Puts `bytes` into the file at `path` (UTF-8) as a whole, or not at all: the
// bytes go into a new file beside it, created under a unique name, written,
// flushed to the disk and closed, and only then renamed over the old file. On
// any failure the new file is removed and the old one stays as it was. A
// symbolic link is followed, so the file it points to is replaced.
ReplaceResult ReplaceFileSafely(FileSystem& files, const std::string& path,
                                std::span<const std::uint8_t> bytes);

}  // namespace kvx
