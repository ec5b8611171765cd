/*
 * Implements the file operations of SystemFileSystem with POSIX calls: reading the start of a
 * regular file into a caller's buffer, creating a new file and writing it durably, renaming one
 * path over another, and removing a file, plus a stdio open. Replace carries the old target's
 * permission bits over to the renamed file and then syncs the directory that holds it. Failures
 * come back as text from the generic error category, never as exceptions.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "comm/file_system.h"

namespace kvx {

namespace {

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

// Opens for reading without blocking on a FIFO, then keeps only regular
// files; -1 with the reason in `error` otherwise.
int OpenRegularForReading(const std::string& path, std::string& error) {
    // O_NONBLOCK keeps open from hanging on a FIFO that has no writer; the read loop runs only on
    // regular files, where the flag does not change how reads behave.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = ErrorText(errno);
        return -1;
    }
    struct stat info {};
    // fstat on the descriptor checks the very file that was opened, so a device or directory
    // reached through the path is refused before any read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::string(kNotARegularFileText);
        close(fd);
        return -1;
    }
    return fd;
}

// Writes every byte; the errno of the failure, or 0.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        // An interrupted write is retried without losing bytes; a write of zero bytes is reported
        // as EIO so the loop cannot spin forever.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        // Short writes only shrink the span: 100 bytes with 60 written leaves the last 40 for the
        // next pass.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

// Makes a rename in the directory survive a power loss; best effort, since
// some file systems refuse fsync on a directory.
void SyncDirectoryOf(const std::string& path) {
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, so the current directory is synced instead.
    if (directory.empty()) {
        directory = ".";
    }
    const int fd = open(directory.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) {
        return;
    }
    fsync(fd);
    close(fd);
}

}  // namespace

FileReadResult SystemFileSystem::ReadStart(const std::string& path,
                                           std::span<std::uint8_t> buffer) {
    FileReadResult result;
    const int fd = OpenRegularForReading(path, result.error);
    if (fd < 0) {
        return result;
    }
    result.opened = true;
    // Reads until the buffer is full or end of file, so a short read just continues: a 64-byte
    // buffer over a 40-byte file stops at count 40 when read returns 0.
    while (result.count < buffer.size()) {
        const ssize_t got = read(fd, buffer.data() + result.count, buffer.size() - result.count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // A read error keeps the bytes already counted, and opened stays true, so a read
            // failure can be told from an open failure.
            result.error = ErrorText(errno);
            break;
        }
        if (got == 0) {
            break;
        }
        result.count += static_cast<std::size_t>(got);
    }
    close(fd);
    return result;
}

FileWriteResult SystemFileSystem::CreateAndWrite(const std::string& path,
                                                 std::span<const std::uint8_t> bytes) {
    // O_EXCL makes the open fail when anything already exists at the path, so an existing file is
    // never overwritten; the umask narrows 0666.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            return {FileWriteStatus::Exists, {}};
        }
        return {FileWriteStatus::CreateFailed, ErrorText(errno)};
    }
    int error = WriteAll(fd, bytes);
    // fsync runs only after a complete write, and the first error found is the one reported, so a
    // later fsync or close failure never hides an earlier one.
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    // A failed close can report a delayed write error (NFS, quotas).
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        return {FileWriteStatus::WriteFailed, ErrorText(error)};
    }
    return {};
}

std::string SystemFileSystem::Replace(const std::string& from, const std::string& to) {
    struct stat old {};
    // A failed chmod is ignored, and the new file then keeps its creation mode.
    if (stat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        chmod(from.c_str(), old.st_mode & 0777);
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        return ErrorText(errno);
    }
    // rename changes the directory entry, not the file, so the directory itself is synced to keep
    // the rename across a power loss.
    SyncDirectoryOf(to);
    return {};
}

void SystemFileSystem::Remove(const std::string& path) {
    // Errors are ignored, so removing a missing file does nothing.
    unlink(path.c_str());
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

}  // namespace kvx
