#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "comm/file_system.h"
#include "model/param_context.h"
#include "model/storage_blocks.h"
#include "session/user_prompts.h"

namespace kvx {

// A configuration file: 512 bytes, the 16-byte signature, then the gateway
// block and the HART block byte for byte, with no padding.
inline constexpr std::size_t kConfigHeaderSize = 16;
inline constexpr std::size_t kConfigGatewayOffset = kConfigHeaderSize;
inline constexpr std::size_t kConfigHartOffset = kConfigGatewayOffset + GatewayBlock::kSize;
inline constexpr std::size_t kConfigFileSize = kConfigHartOffset + HartBlock::kSize;
static_assert(kConfigFileSize == 512);

// "KVX-2208" and eight zero bytes.
inline constexpr std::array<std::uint8_t, kConfigHeaderSize> configFileHeader = {
    'K', 'V', 'X', '-', '2', '2', '0', '8', 0, 0, 0, 0, 0, 0, 0, 0};

using ConfigImage = std::array<std::uint8_t, kConfigFileSize>;

// The file's 512 bytes that hold these blocks.
ConfigImage ImageOf(const StorageBlocks& blocks);

// The file dialogs' filter and the extension added to a name typed without one.
inline constexpr std::string_view kConfigFileFilter = "KVX-2208配置文件 (*.qcf)|*.qcf||";
inline constexpr std::string_view kConfigFileExtension = "qcf";

enum class ConfigOpenResult {
    Loaded,     // the blocks hold the file's values: the page shows them
    Cancelled,  // the user closed the dialog
    NotLoaded,  // refused or unreadable; the blocks are unchanged
};

// Saving the storage blocks to a configuration file and loading them back, as
// the gateway settings page offers it. Runs on the user-interface thread; the
// blocks are copied under the block mutex, since a worker may be filling them.
class ConfigFiles {
  public:
    // On the platform's files.
    ConfigFiles(ParamContext& context, UserPrompts& prompts);
    // On other files, which must outlive this object (tests make steps fail).
    ConfigFiles(ParamContext& context, UserPrompts& prompts, FileSystem& files);
    ConfigFiles(const ConfigFiles&) = delete;
    ConfigFiles& operator=(const ConfigFiles&) = delete;

    // Refuses until a complete read has filled both blocks, asks for a file
    // name (proposing one made from the tag and today's date) and writes the
    // file, saying where in the log; true when a file was written.
    bool SaveConfiguration();
    // Where the proposed names take today's date from ("2026-12-13"); the
    // local date until replaced.
    void SetToday(std::function<std::string()> today) { today_ = std::move(today); }
    // True once a complete read has filled both blocks; otherwise shows the
    // refusal that SaveConfiguration shows.
    bool CheckReadComplete();
    // Writes the blocks into the file at `path` (UTF-8), replacing it as a
    // whole: a failed write leaves an existing file as it was. Failures are
    // shown to the user; true on success.
    bool WriteConfigFile(const std::string& path);
    // Asks for an existing file and loads it. On Loaded the caller shows the
    // groups from the blocks (with a device connected: as changes to apply).
    ConfigOpenResult OpenConfiguration();
    // Loads the file at `path` into the blocks, then fills the drop-down lists
    // (InitControls) and posts EV_VALUES_REFRESHED. With a device connected it
    // goes into the context's loadedFile instead, and the blocks keep what the
    // device reported. Logs which file and tag were opened. Reads at most 512
    // bytes (a longer file is taken by its first 512); nothing changes unless
    // the whole file checked out. true when the file was loaded.
    bool ReadConfigFile(const std::string& path);
    // Reads the file at `path` into `file` alone, with ReadConfigFile's checks
    // and refusals; the context is not touched (a file to compare). Only the
    // gateway and HART blocks are written, and only when the file checked
    // out. true when the file was read.
    bool ReadConfigBlocks(const std::string& path, StorageBlocks& file);
    // The file the blocks make, as WriteConfigFile writes it.
    ConfigImage ImageOfBlocks();

  private:
    std::string ProposedName();
    std::string TagOf(const StorageBlocks& blocks);
    std::string OpenedText(const std::string& path, bool connected);

    ParamContext& context_;
    UserPrompts& prompts_;
    SystemFileSystem systemFiles_;
    FileSystem& files_;
    std::function<std::string()> today_;
};

}  // namespace kvx
