// Configuration files from anywhere: ReadConfigFile takes any content
// (through the file seam, from memory) and either loads exactly the file's
// blocks or leaves the blocks as they were. A loaded file is shown on the
// pages, its values are checked and staged as the batch download does it,
// and saving it again gives the same 512 bytes.
//
// Input: the file's content. Every input is read twice: with the read failing
// halfway, then as it is.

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
    ReplaceTarget ExamineTarget(const std::string& path) override {
        return {path, files.contains(path) ? TargetKind::Writable : TargetKind::Absent};
    }
    std::uint64_t TemporaryNameSeed() override { return 0; }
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

// The command set the download of a file of this device revision uses.
std::uint8_t StagingRevision(std::uint8_t fileRevision) {
    return fileRevision >= 2 ? 2 : 1;
}

// The batch download's first step, which sends nothing: every writable
// value goes into the request variables of its write command exactly when it
// fits its field, in as many bytes as the field has.
void StageAsDownload(FuzzWorld& world, FuzzLink& io) {
    const std::uint8_t fileRevision =
        static_cast<std::uint8_t>(world.blocks.hart.readUnsigned(hart_offset::kDeviceRevision, 1));
    world.AssumeIdentified();
    Require(world.SelectDevice(StagingRevision(fileRevision)), "the command set defines");
    world.shared.downloadMode = 1;
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const ParamBinding& binding = rows[row];
        if (binding.readOnly) {
            continue;
        }
        const std::optional<ParamValue> value = TakeFromBlock(binding, world.blocks, world.codec);
        const bool fitsField =
            value && CheckFits(binding, *value, world.codec) == ValueProblem::None;
        if (fitsField) {
            const std::size_t expected = binding.type == kTypeFloat ? 4 : std::size_t(binding.len);
            Require(
                binding.len < 1 || StagingBytes(binding, *value, world.codec).size() == expected,
                "a value that fits stages as many bytes as its field");
        }
        // A date part fits when its field holds it and the date it sends exists.
        const bool fits = fitsField && CheckDateToSend(world.context().engine, binding, *value) ==
                                           ValueProblem::None;
        const bool staged = WriteParameter(world.context(), row, true, true);
        Require(!value || staged == fits, "a file's value is staged exactly when it fits");
    }
    world.shared.downloadMode = 0;
    Require(io.writes() == 0, "staging sends nothing");
}

void ShowLoadedGroups(FuzzWorld& world) {
    for (std::int32_t group : {kGroupDeviceInfo, kGroupPvConfig, kGroupGatewaySettings}) {
        ShowGroupFromBlocks(world.context(), group);
    }
    for (std::int32_t n = 0; n < kDeviceVariableCount; ++n) {
        ShowGroupFromBlocks(world.context(), kGroupDeviceVariable0 + n);
    }
}

// Reads the file into blocks that hold kUntouchedByte; true when it loaded.
bool ReadIntoUntouched(FuzzWorld& world, ConfigFiles& configFiles) {
    std::fill(world.blocks.gateway.bytes().begin(), world.blocks.gateway.bytes().end(),
              kUntouchedByte);
    std::fill(world.blocks.hart.bytes().begin(), world.blocks.hart.bytes().end(), kUntouchedByte);
    const bool loaded = configFiles.ReadConfigFile(std::string(kFilePath));
    Require(loaded || BlocksUntouched(world.blocks), "a file that does not load changes no block");
    return loaded;
}

void Run(FuzzWorlds& worlds, std::span<const std::uint8_t> content) {
    const bool wellFormed =
        content.size() >= kConfigFileSize &&
        std::equal(configFileHeader.begin(), configFileHeader.end(), content.begin());
    // Reading, showing and checking a file leave the engine alone, so a file
    // that loads can have the command set of its staging defined already.
    const std::optional<std::uint8_t> stagingRevision =
        wellFormed ? std::optional(
                         StagingRevision(content[kConfigHartOffset + hart_offset::kDeviceRevision]))
                   : std::nullopt;
    KeptWorld& kept = worlds.Take(stagingRevision, {});
    FuzzWorld& world = kept.world;
    MemoryFiles files;
    files.files[std::string(kFilePath)].assign(content.begin(), content.end());
    ScriptedPrompts prompts;
    ConfigFiles configFiles(world.context(), prompts, files);

    // The read failing halfway comes first: a read changes nothing unless the
    // whole file checked out, so the whole read then finds the world as built.
    files.failReadAfter = std::min(content.size(), kConfigFileSize) / 2;
    const bool loadedHalf = ReadIntoUntouched(world, configFiles);
    files.failReadAfter.reset();
    const bool loaded = ReadIntoUntouched(world, configFiles);
    Require(!loadedHalf && loaded == wellFormed,
            "a file loads exactly when it is whole, has the signature and reads without error");
    if (!loaded) {
        return;
    }
    const ConfigImage image = BlockImage(world.blocks);
    Require(std::equal(image.begin(), image.end(), content.begin()),
            "a loaded file's blocks are its bytes");

    ShowLoadedGroups(world);
    StageAsDownload(world, kept.io);
    Require(configFiles.WriteConfigFile(std::string(kSavedPath)), "a loaded file saves");
    const std::vector<std::uint8_t>& saved = files.files[std::string(kSavedPath)];
    Require(
        saved.size() == kConfigFileSize && std::equal(saved.begin(), saved.end(), content.begin()),
        "saving a loaded file gives its 512 bytes back");
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kvx::fuzz::FuzzWorlds worlds;
    kvx::fuzz::Run(worlds, std::span(data, size));
    worlds.PutBack();
    return 0;
}
