/*
 * Saves the gateway and HART storage blocks as one fixed-size image, a signature header followed
 * by both blocks, and loads such a file back. Saving first checks that a complete read has filled
 * both blocks, then proposes a name from the tag and the date, builds the image under the block
 * mutex, and hands it to ReplaceFileSafely. Loading fills a scratch StorageBlocks through
 * ReadConfigBlocks, which checks the header, read errors and length before anything is copied.
 * ReadConfigFile then copies the scratch blocks into either the live blocks or loadedFile,
 * depending on whether a device is connected. Every read or write of context blocks goes under
 * blockMutex, because a worker thread may be filling them.
 */
#include "comm/config_file.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>

#include "comm/config_file_name.h"
#include "comm/file_replace.h"
#include "comm/local_time.h"
#include "model/param_controls.h"
#include "session/window_messages.h"

namespace kvx {

namespace {

// Texts for prompts and the log, kept as views and turned into std::string at each call.
constexpr std::string_view kNotCompleteText = "参数还没有读取完成！";
constexpr std::string_view kSavedText = "配置保存成功！";
constexpr std::string_view kSavedLog = "配置文件已保存：";
constexpr std::string_view kCannotCreateText = "无法创建配置文件！";
constexpr std::string_view kHeaderUnreadableText = "读取文件头失败";
constexpr std::string_view kWrongFormatText = "文件格式错误：这不是本软件的配置文件！";

// The tag is at most 8 characters at HartBlock offset 0.
constexpr std::size_t kTagMaxBytes = 8;

// The platform's file-error box, as one text: which file, and the system's reason.
std::string WriteErrorText(const std::string& path, const std::string& error) {
    return "写入文件“" + path + "”时出错：" + error;
}

// Same shape as WriteErrorText, for a failed read.
std::string ReadErrorText(const std::string& path, const std::string& error) {
    return "读取文件“" + path + "”时出错：" + error;
}

// Reports how many bytes were read against the full size, e.g. a 300-byte file gives a text naming
// 300 and kConfigFileSize (512).
std::string ShortFileText(const std::string& path, std::size_t count) {
    return "文件“" + path + "”只有 " + std::to_string(count) + " 字节，不是完整的配置文件（应为 " +
           std::to_string(kConfigFileSize) + " 字节），未打开";
}

// The last part of a path, either separator counting (a file dialog on
// Windows gives '\').
std::string FileNameOf(const std::string& path) {
    // "C:\\cfg\\a.qcf" and "/home/a.qcf" both give "a.qcf"; a path without any separator comes
    // back whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies all Size bytes of the block to image[offset..offset+Size); the offsets in the header add
// up to exactly kConfigFileSize, so this never runs past the image.
template <std::size_t Size>
void CopyInto(std::span<std::uint8_t> image, std::size_t offset, const StorageBlock<Size>& block) {
    std::copy(block.bytes().begin(), block.bytes().end(), image.begin() + offset);
}

// The reverse of CopyInto, reading Size bytes at offset into the block.
template <std::size_t Size>
void CopyFrom(const ConfigImage& image, std::size_t offset, StorageBlock<Size>& block) {
    std::copy_n(image.begin() + offset, Size, block.bytes().begin());
}

// Compares the first kConfigHeaderSize bytes, including the eight zero bytes, so a file with the
// right text but non-zero padding is refused.
bool HasConfigHeader(const ConfigImage& image) {
    return std::equal(configFileHeader.begin(), configFileHeader.end(), image.begin());
}

}  // namespace

// files_ can bind to systemFiles_ because systemFiles_ is declared before files_ and is therefore
// constructed first.
ConfigFiles::ConfigFiles(ParamContext& context, UserPrompts& prompts)
    : context_(context), prompts_(prompts), files_(systemFiles_), today_(LocalDate) {}

ConfigFiles::ConfigFiles(ParamContext& context, UserPrompts& prompts, FileSystem& files)
    : context_(context), prompts_(prompts), files_(files), today_(LocalDate) {}

// The completeness check comes before the dialog, so no name is asked for when the blocks could
// not be saved. A cancelled dialog returns false without a message. WriteConfigFile shows its own
// errors, so logging and the success box happen only after a real write.
bool ConfigFiles::SaveConfiguration() {
    if (!CheckReadComplete()) {
        return false;
    }
    const std::optional<std::string> path = prompts_.AskSaveFileName(
        ProposedName(), std::string(kConfigFileFilter), std::string(kConfigFileExtension));
    if (!path || !WriteConfigFile(*path)) {
        return false;
    }
    context_.shared.LogLine(std::string(kSavedLog) + *path);
    prompts_.ShowInformation(std::string(kSavedText));
    return true;
}

bool ConfigFiles::WriteConfigFile(const std::string& path) {
    // The image is copied under the lock, and the file is written after the lock is released, so
    // file I/O never holds the worker off the blocks.
    const ConfigImage image = ImageOfBlocks();
    const ReplaceResult result = ReplaceFileSafely(files_, path, image);
    switch (result.status) {
        case ReplaceStatus::Replaced:
            return true;
        case ReplaceStatus::NotCreated:
            prompts_.ShowError(std::string(kCannotCreateText));
            return false;
        case ReplaceStatus::Failed:
            prompts_.ShowError(WriteErrorText(path, result.error));
            return false;
    }
    // Reached only when status holds a value that none of the cases name.
    return false;
}

ConfigOpenResult ConfigFiles::OpenConfiguration() {
    const std::optional<std::string> path =
        prompts_.AskOpenFileName(std::string(kConfigFileFilter), std::string(kConfigFileExtension));
    if (!path) {
        return ConfigOpenResult::Cancelled;
    }
    // Cancelled is kept apart from NotLoaded, so the caller can tell a closed dialog from a
    // refused file.
    return ReadConfigFile(*path) ? ConfigOpenResult::Loaded : ConfigOpenResult::NotLoaded;
}

bool ConfigFiles::ReadConfigFile(const std::string& path) {
    StorageBlocks file;
    if (!ReadConfigBlocks(path, file)) {
        return false;
    }
    // With a device connected the blocks stay what it reported: the file's
    // values are changes for the pages to apply.
    const bool connected = context_.shared.currentPollAddress() >= 0;
    {
        // The copy and the flag change under one lock, so a reader never sees new blocks paired
        // with the old fileLoadedWhileConnected.
        std::lock_guard lock(context_.blockMutex);
        StorageBlocks& target = connected ? context_.loadedFile : context_.blocks;
        target.gateway = file.gateway;
        target.hart = file.hart;
        context_.fileLoadedWhileConnected = connected;
    }
    // This runs after the lock scope has closed, because OpenedText calls TagOf, which takes
    // blockMutex itself.
    context_.shared.LogLine(OpenedText(path, connected));
    // While connected, the controls stay as they are; the pages show the file's values as changes
    // to apply.
    if (connected) {
        return true;
    }
    InitControls(context_);
    context_.shared.PostWorkerEvent(kRefreshShown, EV_VALUES_REFRESHED);
    return true;
}

bool ConfigFiles::ReadConfigBlocks(const std::string& path, StorageBlocks& file) {
    // A scratch image, zeroed: a header shorter than 16 bytes compares as if
    // padded with zeros, and the blocks stay untouched until all is checked.
    ConfigImage image{};
    const FileReadResult read = files_.ReadStart(path, image);
    // A file that did not open returns false without a prompt from this method.
    if (!read.opened) {
        return false;
    }
    const bool failed = !read.error.empty();
    // The checks run in a fixed order. An error within the first 16 bytes gives the header text;
    // otherwise the signature is checked before the read error is reported. So an error after 100
    // bytes of someone else's file is reported as a wrong format, and the same error in a real
    // configuration file shows the system's reason.
    if (failed && read.count < kConfigHeaderSize) {
        prompts_.ShowError(std::string(kHeaderUnreadableText));
        return false;
    }
    if (!HasConfigHeader(image)) {
        prompts_.ShowError(std::string(kWrongFormatText));
        return false;
    }
    if (failed) {
        prompts_.ShowError(ReadErrorText(path, read.error));
        return false;
    }
    // A file longer than 512 bytes passes with count 512, because only the image's size is read; a
    // 300-byte file is refused here.
    if (read.count < kConfigFileSize) {
        prompts_.ShowError(ShortFileText(path, read.count));
        return false;
    }
    // The blocks are written only now, when every check has passed, so a refused file leaves
    // `file` untouched.
    CopyFrom(image, kConfigGatewayOffset, file.gateway);
    CopyFrom(image, kConfigHartOffset, file.hart);
    return true;
}

bool ConfigFiles::CheckReadComplete() {
    bool complete = false;
    {
        std::lock_guard lock(context_.blockMutex);
        // Both blocks must carry a non-zero completeness byte.
        complete = context_.blocks.gateway.readUnsigned(gateway_offset::kBlockComplete, 1) != 0 &&
                   context_.blocks.hart.readUnsigned(hart_offset::kBlockComplete, 1) != 0;
    }
    // The prompt is shown outside the lock, so a modal box never keeps the worker waiting on the
    // mutex.
    if (!complete) {
        prompts_.ShowError(std::string(kNotCompleteText));
    }
    return complete;
}

std::string ConfigFiles::TagOf(const StorageBlocks& blocks) {
    std::string tag;
    {
        std::lock_guard lock(context_.blockMutex);
        // Up to kTagMaxBytes of text are read under the lock; the ANSI-to-UTF-8 conversion runs
        // after the lock is released.
        tag = blocks.hart.readText(hart_offset::kTag, kTagMaxBytes);
    }
    return context_.codec.fromAnsi(tag);
}

// "PT-101_2026-12-13": a bench saves many gateways' files on one day.
std::string ConfigFiles::ProposedName() {
    // An empty or blank tag drops out of the join in ProposedFileName, which leaves only the date.
    return ProposedFileName({TagOf(context_.blocks), today_()});
}

// Says which file and which device's configuration the blocks now hold, and,
// while a device is connected, that its values reach the device only by 应用.
std::string ConfigFiles::OpenedText(const std::string& path, bool connected) {
    std::string text = "已打开配置文件“" + FileNameOf(path) + "”";
    // While connected, the tag comes from loadedFile, because the blocks still hold what the
    // device reported.
    const std::string tag = TagOf(connected ? context_.loadedFile : context_.blocks);
    if (!tag.empty()) {
        text += "（位号 " + tag + "）";
    }
    if (connected) {
        text += "：文件中的值尚未写入设备，在各页按“应用”写入";
    }
    return text;
}

ConfigImage ImageOf(const StorageBlocks& blocks) {
    // The image starts zeroed, then the header and both blocks are copied over the whole of it.
    ConfigImage image{};
    std::copy(configFileHeader.begin(), configFileHeader.end(), image.begin());
    CopyInto(image, kConfigGatewayOffset, blocks.gateway);
    CopyInto(image, kConfigHartOffset, blocks.hart);
    return image;
}

ConfigImage ConfigFiles::ImageOfBlocks() {
    // The lock is held only while the copy is made; the returned image is a separate value.
    std::lock_guard lock(context_.blockMutex);
    return ImageOf(context_.blocks);
}

}  // namespace kvx
