// Configuration files from anywhere: ReadConfigFile takes any content
// (through the file seam, from memory) and either loads exactly the file's
// blocks or leaves the blocks as they were. A loaded file is shown on the
// pages, its values are checked and staged as the batch download does it,
// and saving it again gives the same 512 bytes.
//
// Input: the file's content. Every input is read twice: as it is, and with
// the read failing halfway.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "comm/config_file.h"
#include "model/device_date.h"
#include "model/param_controls.h"
#include "model/param_read_write.h"
#include "model/param_storage.h"
#include "model/param_value.h"
#include "session/scripted_prompts.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_link.h"
#include "tests/fuzz/fuzz_world.h"

namespace kvx::fuzz {
namespace {

constexpr std::string_view kFilePath = "fuzzed.qcf";
constexpr std::string_view kSavedPath = "saved.qcf";
constexpr std::uint8_t kUntouchedByte = 0xA5;

// Files in memory; a read can be made to fail after a number of bytes.
class MemoryFiles : public FileSystem {
  public:
    std::optional<std::size_t> failReadAfter;
    std::map<std::string, std::vector<std::uint8_t>> files;

    FileReadResult ReadStart(const std::string& path, std::span<std::uint8_t> buffer) override {
        const auto it = files.find(path);
        if (it == files.end()) {
            return {};
        }
        FileReadResult result;
        result.opened = true;
        result.count = std::min(buffer.size(), it->second.size());
        if (failReadAfter && *failReadAfter < result.count) {
            result.count = *failReadAfter;
            result.error = "read error";
        }
        std::copy_n(it->second.begin(), result.count, buffer.begin());
        return result;
    }

    FileWriteResult CreateAndWrite(const std::string& path,
                                   std::span<const std::uint8_t> bytes) override {
        if (files.contains(path)) {
            return {FileWriteStatus::Exists, {}};
        }
        files[path].assign(bytes.begin(), bytes.end());
        return {};
    }

    std::string Replace(const std::string& from, const std::string& to) override {
        const auto it = files.find(from);
        if (it == files.end()) {
            return "no such file";
        }
        files[to] = std::move(it->second);
        files.erase(from);
        return {};
    }

    void Remove(const std::string& path) override { files.erase(path); }
};

ConfigImage BlockImage(const StorageBlocks& blocks) {
    ConfigImage image{};
    std::copy(configFileHeader.begin(), configFileHeader.end(), image.begin());
    std::copy(blocks.gateway.bytes().begin(), blocks.gateway.bytes().end(),
              image.begin() + kConfigGatewayOffset);
    std::copy(blocks.hart.bytes().begin(), blocks.hart.bytes().end(),
              image.begin() + kConfigHartOffset);
    return image;
}

bool BlocksUntouched(const StorageBlocks& blocks) {
    const auto untouched = [](std::uint8_t b) { return b == kUntouchedByte; };
    return std::all_of(blocks.gateway.bytes().begin(), blocks.gateway.bytes().end(), untouched) &&
           std::all_of(blocks.hart.bytes().begin(), blocks.hart.bytes().end(), untouched);
}

// What the batch download does with each value of a loaded file.
void CheckAsDownload(FuzzWorld& world) {
    for (const ParamBinding& binding : ParamRows()) {
        if (binding.readOnly) {
            continue;
        }
        const std::optional<ParamValue> value = TakeFromBlock(binding, world.blocks, world.codec);
        if (!value || CheckFits(binding, *value, world.codec) != ValueProblem::None) {
            continue;
        }
        const std::vector<std::uint8_t> staged = StagingBytes(binding, *value, world.codec);
        const std::size_t expected = binding.type == kTypeFloat ? 4 : std::size_t(binding.len);
        Require(binding.len < 1 || staged.size() == expected,
                "a value that fits stages as many bytes as its field");
    }
}

// The batch download's first step, which sends nothing: every writable
// value goes into the request variables of its write command, exactly when
// it fits its field.
void StageAsDownload(FuzzWorld& world, FuzzLink& io) {
    const std::uint8_t fileRevision =
        static_cast<std::uint8_t>(world.blocks.hart.readUnsigned(hart_offset::kDeviceRevision, 1));
    world.AssumeIdentified();
    Require(world.SelectDevice(fileRevision >= 2 ? 2 : 1), "the command set defines");
    world.shared.downloadMode = 1;
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].readOnly) {
            continue;
        }
        const std::optional<ParamValue> value = TakeFromBlock(rows[row], world.blocks, world.codec);
        // A date part fits when its field holds it and the date it sends exists.
        const bool fits = value &&
                          CheckFits(rows[row], *value, world.codec) == ValueProblem::None &&
                          CheckDateToSend(world.context.engine, rows[row], *value) ==
                              ValueProblem::None;
        const bool staged = WriteParameter(world.context, row, true, true);
        Require(!value || staged == fits, "a file's value is staged exactly when it fits");
    }
    world.shared.downloadMode = 0;
    Require(io.writes() == 0, "staging sends nothing");
}

void ShowLoadedGroups(FuzzWorld& world) {
    for (std::int32_t group : {kGroupDeviceInfo, kGroupPvConfig, kGroupGatewaySettings}) {
        ShowGroupFromBlocks(world.context, group);
    }
    for (std::int32_t n = 0; n < kDeviceVariableCount; ++n) {
        ShowGroupFromBlocks(world.context, kGroupDeviceVariable0 + n);
    }
}

void ReadOnce(std::span<const std::uint8_t> content, std::optional<std::size_t> failReadAfter) {
    FuzzLink io({});
    FuzzWorld world(io);
    std::fill(world.blocks.gateway.bytes().begin(), world.blocks.gateway.bytes().end(),
              kUntouchedByte);
    std::fill(world.blocks.hart.bytes().begin(), world.blocks.hart.bytes().end(), kUntouchedByte);
    MemoryFiles files;
    files.failReadAfter = failReadAfter;
    files.files[std::string(kFilePath)].assign(content.begin(), content.end());
    ScriptedPrompts prompts;
    ConfigFiles configFiles(world.context, prompts, files);

    const bool loaded = configFiles.ReadConfigFile(std::string(kFilePath));
    const bool wellFormed =
        content.size() >= kConfigFileSize &&
        std::equal(configFileHeader.begin(), configFileHeader.end(), content.begin());
    const bool readable = !failReadAfter || *failReadAfter >= kConfigFileSize;
    Require(loaded == (wellFormed && readable),
            "a file loads exactly when it is whole, has the signature and reads without error");
    if (!loaded) {
        Require(BlocksUntouched(world.blocks), "a file that does not load changes no block");
        return;
    }
    const ConfigImage image = BlockImage(world.blocks);
    Require(std::equal(image.begin(), image.end(), content.begin()),
            "a loaded file's blocks are its bytes");

    ShowLoadedGroups(world);
    CheckAsDownload(world);
    StageAsDownload(world, io);
    files.failReadAfter.reset();
    Require(configFiles.WriteConfigFile(std::string(kSavedPath)), "a loaded file saves");
    const std::vector<std::uint8_t>& saved = files.files[std::string(kSavedPath)];
    Require(
        saved.size() == kConfigFileSize && std::equal(saved.begin(), saved.end(), content.begin()),
        "saving a loaded file gives its 512 bytes back");
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> content(data, size);
    kvx::fuzz::ReadOnce(content, std::nullopt);
    kvx::fuzz::ReadOnce(content, std::min(size, kvx::kConfigFileSize) / 2);
    return 0;
}
