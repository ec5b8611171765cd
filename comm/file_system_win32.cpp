/*
 * Implements the same SystemFileSystem operations with the Win32 API, converting every UTF-8 path
 * to UTF-16 so that the wide-character calls take it. An empty conversion result is treated as an
 * invalid name, which also turns away an empty path before any file is touched. Errors become text
 * through SystemErrorText from the Win32 error code. FlushFileBuffers after writing and
 * MOVEFILE_WRITE_THROUGH on rename stand in for the POSIX fsync calls.
 */
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "comm/file_system.h"
#include "comm/win32_text.h"

namespace kvx {

namespace {

// Writes every byte; the error code of the failure, or 0.
DWORD WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so a span larger than MAXDWORD bytes is written in chunks
        // of MAXDWORD.
        const DWORD chunk = bytes.size() < MAXDWORD ? static_cast<DWORD>(bytes.size()) : MAXDWORD;
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            return GetLastError();
        }
        // Success with zero bytes written would loop forever, so it is reported as
        // ERROR_WRITE_FAULT.
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        bytes = bytes.subspan(written);
    }
    return 0;
}

}  // namespace

FileReadResult SystemFileSystem::ReadStart(const std::string& path,
                                           std::span<std::uint8_t> buffer) {
    FileReadResult result;
    const std::wstring widePath = WideFromUtf8(path);
    if (widePath.empty()) {
        result.error = SystemErrorText(ERROR_INVALID_NAME);
        return result;
    }
    // FILE_SHARE_READ lets other readers open the file, but the open fails while another handle
    // holds it for writing.
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result.error = SystemErrorText(GetLastError());
        return result;
    }
    // FILE_TYPE_DISK turns away pipes and character devices such as consoles and COM ports, so
    // only disk files are read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        result.error = std::string(kNotARegularFileText);
        CloseHandle(file);
        return result;
    }
    result.opened = true;
    while (result.count < buffer.size()) {
        const std::size_t wanted = buffer.size() - result.count;
        const DWORD chunk = wanted < MAXDWORD ? static_cast<DWORD>(wanted) : MAXDWORD;
        DWORD got = 0;
        // ReadFile succeeds with got 0 at end of file, which ends the loop; a failure keeps the
        // bytes already read.
        if (!ReadFile(file, buffer.data() + result.count, chunk, &got, nullptr)) {
            result.error = SystemErrorText(GetLastError());
            break;
        }
        if (got == 0) {
            break;
        }
        result.count += got;
    }
    CloseHandle(file);
    return result;
}

FileWriteResult SystemFileSystem::CreateAndWrite(const std::string& path,
                                                 std::span<const std::uint8_t> bytes) {
    const std::wstring widePath = WideFromUtf8(path);
    if (widePath.empty()) {
        return {FileWriteStatus::CreateFailed, SystemErrorText(ERROR_INVALID_NAME)};
    }
    // CREATE_NEW fails when the file exists, and share mode 0 keeps any other handle from opening
    // it until it is closed.
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Both codes count as an existing file, so either one gives Exists and not CreateFailed.
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return {FileWriteStatus::Exists, {}};
        }
        return {FileWriteStatus::CreateFailed, SystemErrorText(error)};
    }
    DWORD error = WriteAll(file, bytes);
    // Flushes only after a complete write; the handle is closed in every case, and only the first
    // error is reported.
    if (error == 0 && !FlushFileBuffers(file)) {
        error = GetLastError();
    }
    if (!CloseHandle(file) && error == 0) {
        error = GetLastError();
    }
    if (error != 0) {
        return {FileWriteStatus::WriteFailed, SystemErrorText(error)};
    }
    return {};
}

std::string SystemFileSystem::Replace(const std::string& from, const std::string& to) {
    const std::wstring wideFrom = WideFromUtf8(from);
    const std::wstring wideTo = WideFromUtf8(to);
    if (wideFrom.empty() || wideTo.empty()) {
        return SystemErrorText(ERROR_INVALID_NAME);
    }
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite the target, and MOVEFILE_WRITE_THROUGH
    // returns only once the move has been flushed to disk.
    if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return SystemErrorText(GetLastError());
    }
    return {};
}

void SystemFileSystem::Remove(const std::string& path) {
    const std::wstring widePath = WideFromUtf8(path);
    if (!widePath.empty()) {
        // Failures are ignored, so removing a missing file does nothing.
        DeleteFileW(widePath.c_str());
    }
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    const std::wstring widePath = WideFromUtf8(path);
    // _wfopen takes a wide mode as well, so "wb" is converted the same way; an empty result sets
    // errno to EINVAL so that a caller reading errno still gets a reason.
    const std::wstring wideMode = WideFromUtf8(mode);
    if (widePath.empty() || wideMode.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

}  // namespace kvx
