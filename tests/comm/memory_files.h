/*
 * Keeps configuration files in memory for tests, as a map from path to bytes, so a test never
 * touches the disk. Reads, exclusive creates, rename-over replacements and removals all work on
 * that one map. This lets a file written by a save be opened later in the same test, and lets a
 * test plant a file with Put or inspect one with Find.
 */
#pragma once

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "comm/file_system.h"

namespace kvx::test {

// Configuration files kept in memory, by path: what a save wrote, for a
// later open; a test can put a file there or look at one.
class MemoryFiles : public FileSystem {
  public:
    FileReadResult ReadStart(const std::string& path, std::span<std::uint8_t> buffer) override {
        const auto found = files_.find(path);
        if (found == files_.end()) {
            return {};
        }
        // A buffer smaller than the file gets only the file's first bytes, and the returned count
        // says how many; the rest of the file is not reported.
        const std::size_t count = std::min(buffer.size(), found->second.size());
        std::copy_n(found->second.begin(), count, buffer.begin());
        return {true, count, {}};
    }
    FileWriteResult CreateAndWrite(const std::string& path,
                                   std::span<const std::uint8_t> bytes) override {
        // Unlike Put, an existing path is never overwritten: the write reports Exists and leaves
        // the old bytes in place.
        if (files_.contains(path)) {
            return {FileWriteStatus::Exists, {}};
        }
        files_[path].assign(bytes.begin(), bytes.end());
        return {};
    }
    std::string Replace(const std::string& from, const std::string& to) override {
        // Extracting the map node moves the bytes to their new key without copying them. Any file
        // already at the destination is erased first, so the rename replaces it. An empty string
        // means success.
        auto node = files_.extract(from);
        if (node.empty()) {
            return "no such file";
        }
        files_.erase(to);
        node.key() = to;
        files_.insert(std::move(node));
        return {};
    }
    void Remove(const std::string& path) override { files_.erase(path); }
    ReplaceTarget ExamineTarget(const std::string& path) override {
        return {path, files_.contains(path) ? TargetKind::Writable : TargetKind::Absent};
    }

    void Put(const std::string& path, std::vector<std::uint8_t> bytes) {
        files_[path] = std::move(bytes);
    }
    // The pointer stays valid until that path is removed or replaced; std::map keeps other entries
    // in place when files are added.
    const std::vector<std::uint8_t>* Find(const std::string& path) const {
        const auto found = files_.find(path);
        return found == files_.end() ? nullptr : &found->second;
    }

  private:
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

}  // namespace kvx::test
