#include "comm/file_replace.h"

#include <filesystem>
#include <random>
#include <system_error>

namespace kvx {

namespace {

namespace fs = std::filesystem;

// Names tried before giving up; each is random, so a clash is a stale file.
constexpr int kTemporaryNameAttempts = 100;

fs::path PathFromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Replacing a symbolic link would cut it; the file it points to is meant.
fs::path FinalTarget(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) {
        return path;
    }
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

// A device, a pipe or a socket by that name would be replaced by a plain
// file: as root, "-o /dev/null" would leave the system without its null
// device. A file its owner may not write is kept, as writing over it in
// place would have been refused.
TargetKind KindOf(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        return TargetKind::Absent;
    }
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
        return TargetKind::Special;
    }
    const bool ownerMayWrite = (status.permissions() & fs::perms::owner_write) != fs::perms::none;
    return ownerMayWrite ? TargetKind::Writable : TargetKind::WriteProtected;
}

// A name of fixed, short length, so that a target name near the system's
// limit still leaves room for it.
std::string TemporaryName(std::mt19937_64& random) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t value = random();
    std::string name = ".save-";
    for (int digit = 0; digit < 16; ++digit) {
        name += kHex[value & 0xF];
        value >>= 4;
    }
    return name + ".tmp";
}

}  // namespace

ReplaceTarget SystemFileSystem::ExamineTarget(const std::string& path) {
    const fs::path target = FinalTarget(PathFromUtf8(path));
    return {Utf8FromPath(target), KindOf(target)};
}

ReplaceResult ReplaceFileSafely(FileSystem& files, const std::string& path,
                                std::span<const std::uint8_t> bytes) {
    const ReplaceTarget target = files.ExamineTarget(path);
    const fs::path targetPath = PathFromUtf8(target.path);
    if (!targetPath.has_filename() || target.kind == TargetKind::WriteProtected) {
        return {ReplaceStatus::NotCreated, {}};
    }
    if (target.kind == TargetKind::Special) {
        return {ReplaceStatus::Failed, std::string(kNotARegularFileText)};
    }
    std::mt19937_64 random(files.TemporaryNameSeed());
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const std::string temporary =
            Utf8FromPath(targetPath.parent_path() / TemporaryName(random));
        const FileWriteResult written = files.CreateAndWrite(temporary, bytes);
        if (written.status == FileWriteStatus::Exists) {
            continue;
        }
        if (written.status == FileWriteStatus::CreateFailed) {
            return {ReplaceStatus::NotCreated, written.error};
        }
        if (written.status == FileWriteStatus::WriteFailed) {
            files.Remove(temporary);
            return {ReplaceStatus::Failed, written.error};
        }
        std::string error = files.Replace(temporary, target.path);
        if (!error.empty()) {
            files.Remove(temporary);
            return {ReplaceStatus::Failed, std::move(error)};
        }
        return {};
    }
    return {ReplaceStatus::NotCreated, {}};
}

}  // namespace kvx
