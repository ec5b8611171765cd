/*
 * Reads "-" from standard input into a cache that grows to the largest buffer asked for, so each
 * read of "-" replays from the first byte, while any other path goes to the platform's files.
 * Writes put the bytes on standard output, in binary mode, for "-", or replace the named file as a
 * whole.
 */
#include "cli/standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "comm/file_replace.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kvx::cli {
namespace {

// Configuration files are bytes: Windows' text mode would turn 0x0A into
// 0x0D 0x0A and stop at 0x1A.
void UseBinaryMode([[maybe_unused]] std::FILE* stream) {
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#endif
}

}  // namespace

FileReadResult StandardInputFiles::ReadStart(const std::string& path,
                                             std::span<std::uint8_t> buffer) {
    if (!IsStandardStream(path)) {
        return SystemFileSystem::ReadStart(path, buffer);
    }
    // Binary mode is set before the first byte is taken, and only then.
    if (taken_.empty() && !ended_) {
        UseBinaryMode(stdin);
    }
    // Reads only until the cache covers this buffer or input ends; a later, larger buffer
    // continues from where this stopped.
    while (taken_.size() < buffer.size() && !ended_) {
        const int byte = std::fgetc(stdin);
        if (byte != EOF) {
            taken_.push_back(static_cast<std::uint8_t>(byte));
            continue;
        }
        ended_ = true;
        if (std::ferror(stdin) != 0) {
            error_ = std::strerror(errno);
        }
    }
    // With 10 bytes cached and a 4-byte buffer, 4 are copied and any stored read error stays
    // hidden.
    const std::size_t count = std::min(taken_.size(), buffer.size());
    std::copy_n(taken_.begin(), count, buffer.begin());
    // An error counts only where the caller asked for bytes it kept from us.
    const bool stoppedShort = count < buffer.size();
    return {true, count, stoppedShort ? error_ : std::string()};
}

std::string WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (!IsStandardStream(path)) {
        SystemFileSystem files;
        const ReplaceResult result = ReplaceFileSafely(files, path, bytes);
        if (result.status == ReplaceStatus::Replaced) {
            return {};
        }
        // The replace gave no reason, so a general one is returned.
        return result.error.empty() ? std::string("write-protected, or no file can be made there")
                                    : result.error;
    }
    UseBinaryMode(stdout);
    // The first flush sends out anything already buffered, and the second makes a failed delivery
    // show up here.
    std::fflush(stdout);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        return std::strerror(errno);
    }
    return {};
}

}  // namespace kvx::cli
