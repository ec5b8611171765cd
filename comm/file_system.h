#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace kvx {

// Paths are UTF-8 everywhere; the Windows back end converts them to UTF-16.

// The outcome of creating and writing a new file.
enum class FileWriteStatus {
    Written,
    Exists,        // the name is taken; nothing was created
    CreateFailed,  // the file could not be created; nothing was created
    WriteFailed,   // created, but a byte could not be written, flushed or closed
};

struct FileWriteResult {
    FileWriteStatus status = FileWriteStatus::Written;
    std::string error;  // the system's text for CreateFailed and WriteFailed
};

// Why a path that opened was no file to read (a directory, a device), in
// the words of the system's own error texts.
inline constexpr std::string_view kNotARegularFileText = "Not a regular file";

struct FileReadResult {
    // false: the path names no regular file that could be opened for reading
    // (the reason in `error`).
    bool opened = false;
    // Bytes read from the file's start.
    std::size_t count = 0;
    // Why it did not open, or, when it did, non-empty when reading stopped on
    // an error after `count` bytes.
    std::string error;
};

// What stands at a path that a new file is about to replace.
enum class TargetKind {
    Absent,          // nothing yet
    Writable,        // a file its owner may write
    WriteProtected,  // a file its owner may not write: writing over it in place would be refused
    Special,         // a device, a pipe or a socket: a plain file must not take its place
};

struct ReplaceTarget {
    std::string path;  // the file meant: the target of a symbolic link, or the path as given
    TargetKind kind = TargetKind::Absent;
};

// The few file operations a whole-file save and load need. One implementation
// per platform; tests derive from it to make a single step fail.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Reads from the file's start until the buffer is full, the file ends or
    // an error stops it; never reads more than the buffer holds. Only regular
    // files open, so a directory or a device never blocks or streams.
    virtual FileReadResult ReadStart(const std::string& path, std::span<std::uint8_t> buffer) = 0;
    // Creates `path`, which must not exist yet, writes every byte, flushes
    // them to the disk and closes the file. After WriteFailed the partial
    // file is still there for the caller to remove.
    virtual FileWriteResult CreateAndWrite(const std::string& path,
                                           std::span<const std::uint8_t> bytes) = 0;
    // Renames `from` to `to` in one step, replacing a file there (on POSIX
    // the new file takes the permission bits of the one it replaces). The
    // system's error text on failure, empty on success.
    virtual std::string Replace(const std::string& from, const std::string& to) = 0;
    // Removes a file; failures are ignored (it is a clean-up).
    virtual void Remove(const std::string& path) = 0;
    // The file a replacement of `path` is meant for, and what is there now.
    virtual ReplaceTarget ExamineTarget(const std::string& path) = 0;
    // Seeds the names tried for a new file beside the one replaced: the
    // system's random device, so that a file left or planted there seldom
    // takes the name. Files in memory need no such care, nor its cost.
    virtual std::uint64_t TemporaryNameSeed() {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
};

// The platform's files: POSIX calls, or the wide Win32 calls on Windows.
class SystemFileSystem : public FileSystem {
  public:
    FileReadResult ReadStart(const std::string& path, std::span<std::uint8_t> buffer) override;
    FileWriteResult CreateAndWrite(const std::string& path,
                                   std::span<const std::uint8_t> bytes) override;
    std::string Replace(const std::string& from, const std::string& to) override;
    void Remove(const std::string& path) override;
    ReplaceTarget ExamineTarget(const std::string& path) override;
};

// A stream file opened by its UTF-8 path (std::fopen takes the ANSI code page
// on Windows); nullptr with errno set when it cannot be opened.
std::FILE* OpenFile(const std::string& path, const char* mode);

}  // namespace kvx
