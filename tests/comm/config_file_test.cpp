/*
 * Tests ConfigFiles, which saves the parameter storage blocks to a configuration file and loads
 * them back, against a temporary folder. The fixture wires a ParamContext over StorageBlocks with
 * a link that never answers, scripted prompts, a headless main window and a FaultyFiles layer that
 * can make one file step fail. Each test fills the blocks, calls WriteConfigFile, ReadConfigFile,
 * SaveConfiguration or OpenConfiguration, and then checks the bytes on disk, the blocks, the
 * prompted messages, the log lines and the window events. The expected file is a 16-byte header
 * followed by the gateway block and then the hart block. A save is expected to create a new file
 * and then replace the target, so a failure leaves the old file and no leftovers.
 */
#include "comm/config_file.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/hart_engine.h"
#include "engine/link_io.h"
#include "model/ansi_codec.h"
#include "model/param_context.h"
#include "session/headless_main_window.h"
#include "session/scripted_prompts.h"
#include "session/shared_state.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The tests compare these texts byte for byte with what ConfigFiles shows, so a change to any of
// its messages must be made here as well.
constexpr const char* kNotComplete = "参数还没有读取完成！";
// Expected as the filter of both the open and the save dialog.
constexpr const char* kFilter = "KVX-2208配置文件 (*.qcf)|*.qcf||";
constexpr const char* kSaved = "配置保存成功！";
constexpr const char* kCannotCreate = "无法创建配置文件！";
constexpr const char* kHeaderUnreadable = "读取文件头失败";
constexpr const char* kWrongFormat = "文件格式错误：这不是本软件的配置文件！";
// The alarm selection's drop-down list on the basic settings page.
constexpr int kAlarmSelectList = 1048;

// Nothing is sent: the file functions never talk to the device.
class SilentLink : public LinkIo {
  public:
    // Every write reports all its bytes as sent, and every read finds nothing, so a file test that
    // reached the device would see no answers rather than hang.
    std::size_t write(const std::uint8_t*, std::size_t count) override { return count; }
    std::size_t readAvailable(std::uint8_t (&)[kChunkSize]) override { return 0; }
    void delayMs(std::uint32_t) override {}
    std::uint64_t tickMs() override { return 0; }
    void reportError(const std::string&) override {}
};

// The platform's files with one step made to fail.
class FaultyFiles : public SystemFileSystem {
  public:
    // None passes every call through to SystemFileSystem; each other value breaks only the step it
    // names.
    enum class Fault { None, CreateFails, WriteFailsHalfway, ReplaceFails, ReadFails };
    // Expected messages are built from this text, for example the read error that names the path
    // and ends with it.
    static constexpr const char* kError = "Input/output error";

    Fault fault = Fault::None;
    // With ReadFails, the real read gets a buffer cut to this many bytes, so 15 leaves the header
    // one byte short while 300 delivers the header and part of the blocks.
    std::size_t readFailsAfter = 0;  // bytes read before ReadFails strikes
    // Counted down before any fault is checked, so 3 costs three calls that answer Exists before a
    // real create happens.
    int namesTaken = 0;              // creations answered with Exists first
    // Counts every call, including those answered with Exists, which lets a test see how many
    // names were tried.
    int createCalls = 0;

    FileReadResult ReadStart(const std::string& path, std::span<std::uint8_t> buffer) override {
        // Without the ReadFails fault the read goes to disk unchanged.
        if (fault != Fault::ReadFails) {
            return SystemFileSystem::ReadStart(path, buffer);
        }
        // The real read runs on the shortened span, so the result carries whatever bytes fit, and
        // then the error is added to it.
        FileReadResult result = SystemFileSystem::ReadStart(
            path, buffer.first(std::min(readFailsAfter, buffer.size())));
        result.error = kError;
        return result;
    }
    FileWriteResult CreateAndWrite(const std::string& path,
                                   std::span<const std::uint8_t> bytes) override {
        // Counted first, so a call answered with Exists is also counted.
        ++createCalls;
        // Checked before the faults, so a taken name is answered with Exists even while a fault is
        // set.
        if (namesTaken > 0) {
            --namesTaken;
            return {FileWriteStatus::Exists, {}};
        }
        if (fault == Fault::CreateFails) {
            return {FileWriteStatus::CreateFailed, kError};
        }
        if (fault == Fault::WriteFailsHalfway) {
            // Half of the bytes really reach the disk (256 of 512), so a partial file stays behind
            // and the test can see whether ConfigFiles removes what it created.
            SystemFileSystem::CreateAndWrite(path, bytes.first(bytes.size() / 2));
            return {FileWriteStatus::WriteFailed, kError};
        }
        return SystemFileSystem::CreateAndWrite(path, bytes);
    }
    std::string Replace(const std::string& from, const std::string& to) override {
        // Fails only the final step, after the new file has been written whole.
        if (fault == Fault::ReplaceFails) {
            return kError;
        }
        return SystemFileSystem::Replace(from, to);
    }
};

// Byte i is (i * seed + 1) modulo 256; seed 7 gives 1, 8, 15, 22, and so on, so blocks filled with
// different seeds differ, and a swapped or shifted block shows up.
Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * seed + 1);
    }
    return bytes;
}

Bytes ReadAll(const fs::path& path) {
    // A missing file yields no bytes, which compares as an empty file.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
    // Truncation makes each write replace all earlier content, so a short case in a loop does not
    // keep the tail of a longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A configuration file: the header, then the given blocks.
Bytes FileOf(const Bytes& gateway, const Bytes& hart) {
    // configFileHeader is taken from the code under test, so these files carry whatever header it
    // expects.
    Bytes file(configFileHeader.begin(), configFileHeader.end());
    file.insert(file.end(), gateway.begin(), gateway.end());
    file.insert(file.end(), hart.begin(), hart.end());
    return file;
}

class ConfigFileTest : public ::testing::Test {
  protected:
    ConfigFileTest() {
        // The random suffix gives each fixture its own folder, so FilesInDir sees only what this
        // test made.
        dir = fs::temp_directory_path() / ("kvx-config-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        // Attached so that log lines, events and control contents reach the headless window that
        // the tests inspect.
        shared.AttachMainWindow(&window);
        // The list must exist before a load, which fills it, as
        // LoadingFillsTheListsAndAnnouncesTheValues checks.
        window.AddControl(PageId::BasicSettings, kAlarmSelectList);
    }
    ~ConfigFileTest() override {
        // Detached before the members are destroyed.
        shared.DetachMainWindow();
        std::error_code ignored;
        // Owner permissions are added back so that remove_all can enter and empty the folder;
        // errors are ignored so that cleanup never fails a test.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }

    // Both blocks filled with distinct bytes, as after a complete read.
    void FillBlocks() {
        // Seeds 7 and 13 keep the two blocks distinct; the completion bytes are then set to 1
        // because a save is refused while either is 0.
        SetBlocks(Pattern(GatewayBlock::kSize, 7), Pattern(HartBlock::kSize, 13));
        blocks.gateway.writeUnsigned(gateway_offset::kBlockComplete, 1, 1);
        blocks.hart.writeUnsigned(hart_offset::kBlockComplete, 1, 1);
    }
    void SetBlocks(const Bytes& gateway, const Bytes& hart) {
        // The given bytes must not be longer than the blocks; shorter input leaves the rest of a
        // block as it was.
        std::copy(gateway.begin(), gateway.end(), blocks.gateway.bytes().begin());
        std::copy(hart.begin(), hart.end(), blocks.hart.bytes().begin());
    }
    Bytes GatewayBytes() const {
        return Bytes(blocks.gateway.bytes().begin(), blocks.gateway.bytes().end());
    }
    Bytes HartBytes() const {
        return Bytes(blocks.hart.bytes().begin(), blocks.hart.bytes().end());
    }
    // What a correct save of the current blocks writes, and what an untouched load leaves: the
    // header and then both blocks.
    Bytes BlocksAsFile() const { return FileOf(GatewayBytes(), HartBytes()); }
    void SetTag(const Bytes& bytes) {
        // Written at the hart block's tag offset with no bound check, so the bytes must fit inside
        // the block.
        std::copy(bytes.begin(), bytes.end(), blocks.hart.bytes().begin() + hart_offset::kTag);
    }

    // An empty name gives the folder itself, which AFileThatCannotBeCreatedIsReported uses as a
    // target that cannot be created.
    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    // Writes the configuration to `name` in the folder while the system
    // refuses to put a new file in its place.
    bool WriteWhileTheSystemRefuses(const std::string& name);
    // Keeps only message boxes, so file dialogs do not count among the messages a test expects.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const AskedPrompt& asked : prompts.Asked()) {
            if (asked.kind == PromptKind::Message) {
                texts.push_back(asked.text);
            }
        }
        return texts;
    }
    // Sorted so the list compares stably; a temporary file left behind by a save shows up here.
    std::vector<std::string> FilesInDir() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    SilentLink link;
    // The sleep does nothing, so nothing in these tests waits.
    SharedState shared{[](std::chrono::milliseconds) {}};
    HartEngine engine{link, shared};
    HeadlessMainWindow window;
    StorageBlocks blocks;
    ParamTableState values;
    // The tag bytes are decoded as GBK when a file name is proposed.
    AnsiCodec codec{"GBK"};
    // Declared after everything it refers to, because members are built in declaration order.
    ParamContext context{engine, shared, blocks, values, codec};
    ScriptedPrompts prompts;
    FaultyFiles files;
    // Declared last, so the context, prompts and files it refers to are built before it and
    // outlive it.
    ConfigFiles config{context, prompts, files};
};

TEST_F(ConfigFileTest, WritesHeaderAndBothBlocksIn512Bytes) {
    FillBlocks();

    ASSERT_TRUE(config.WriteConfigFile(PathOf("a.qcf")));

    const Bytes file = ReadAll(dir / "a.qcf");
    // 512 bytes are a 16-byte header, a 187-byte gateway block (16 to 203) and a 309-byte hart
    // block (203 to 512).
    ASSERT_EQ(file.size(), 512u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 16),
              (Bytes{'K', 'V', 'X', '-', '2', '2', '0', '8', 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 203), GatewayBytes());
    EXPECT_EQ(Bytes(file.begin() + 203, file.end()), HartBytes());
    EXPECT_TRUE(Messages().empty());
    // Only the target exists afterwards, so no temporary file is left behind.
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"a.qcf"});
}

TEST_F(ConfigFileTest, RoundTripRestoresEveryByte) {
    FillBlocks();
    const Bytes gateway = GatewayBytes();
    const Bytes hart = HartBytes();
    ASSERT_TRUE(config.WriteConfigFile(PathOf("a.qcf")));
    // Cleared so that the restored bytes can only have come from the file.
    blocks.clear();

    ASSERT_TRUE(config.ReadConfigFile(PathOf("a.qcf")));

    EXPECT_EQ(GatewayBytes(), gateway);
    EXPECT_EQ(HartBytes(), hart);
    EXPECT_TRUE(Messages().empty());
    // Saved again without a device: the completion bytes travelled with the file.
    ASSERT_TRUE(config.WriteConfigFile(PathOf("b.qcf")));
    EXPECT_EQ(ReadAll(dir / "b.qcf"), ReadAll(dir / "a.qcf"));
}

TEST_F(ConfigFileTest, LoadingFillsTheListsAndAnnouncesTheValues) {
    // A hart block of zero bytes still loads; only the header and the length decide whether a file
    // is accepted.
    WriteAll(dir / "a.qcf", FileOf(Pattern(GatewayBlock::kSize, 3), Bytes(HartBlock::kSize, 0)));

    ASSERT_TRUE(config.ReadConfigFile(PathOf("a.qcf")));

    EXPECT_FALSE(window.Control(PageId::BasicSettings, kAlarmSelectList)->items.empty());
    // A load posts exactly one event, the refresh of the shown values.
    EXPECT_EQ(window.Events(),
              (std::vector<WorkerEventRecord>{{kRefreshShown, EV_VALUES_REFRESHED}}));
}

TEST_F(ConfigFileTest, ALongerFileIsTakenByItsFirst512Bytes) {
    const Bytes gateway = Pattern(GatewayBlock::kSize, 5);
    const Bytes hart = Pattern(HartBlock::kSize, 11);
    Bytes file = FileOf(gateway, hart);
    // 4096 trailing bytes of 0xEE are ignored, and only the first 512 bytes are loaded.
    file.insert(file.end(), 4096, 0xEE);
    WriteAll(dir / "long.qcf", file);

    ASSERT_TRUE(config.ReadConfigFile(PathOf("long.qcf")));

    EXPECT_EQ(GatewayBytes(), gateway);
    EXPECT_EQ(HartBytes(), hart);
}

// One file the reader must refuse: a trace label, the bytes on disk and the messages expected, in
// order.
struct RefusedFile {
    const char* name;
    Bytes content;
    std::vector<std::string> messages;
};

Bytes WithByte(Bytes bytes, std::size_t index, std::uint8_t value) {
    bytes[index] = value;
    return bytes;
}

Bytes Truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST_F(ConfigFileTest, RefusedFilesLeaveTheBlocksUntouched) {
    const Bytes good = FileOf(Pattern(GatewayBlock::kSize, 3), Pattern(HartBlock::kSize, 9));
    const std::string path = PathOf("bad.qcf");
    // The message for a file that has the header but fewer than 512 bytes; it names the path and
    // the byte count.
    const auto tooShort = [&path](int bytes) {
        return "文件“" + path + "”只有 " + std::to_string(bytes) +
               " 字节，不是完整的配置文件（应为 512 字节），未打开";
    };
    // The header is checked before the length. Ten bytes hold the 8 header letters and 2 zero
    // bytes, and once padded with zeros they match the whole header, so the length message
    // follows. Five bytes end after the fifth letter, the zero padding then meets the sixth
    // letter, and the format message follows. An empty file fails at the first byte.
    const std::vector<RefusedFile> cases = {
        {"500 bytes", Truncated(good, 500), {tooShort(500)}},
        {"511 bytes", Truncated(good, 511), {tooShort(511)}},
        {"only the header", Truncated(good, 16), {tooShort(16)}},
        // a header cut short compares as if padded with zero bytes
        {"10 bytes", Truncated(good, 10), {tooShort(10)}},
        {"empty", {}, {kWrongFormat}},
        {"5 bytes", Truncated(good, 5), {kWrongFormat}},
        {"ninth byte 1", WithByte(good, 8, 1), {kWrongFormat}},
        {"sixteenth byte 0xFF", WithByte(good, 15, 0xFF), {kWrongFormat}},
        {"lower-case k", WithByte(good, 0, 'k'), {kWrongFormat}},
    };
    for (const RefusedFile& refused : cases) {
        SCOPED_TRACE(refused.name);
        // Each case starts with full blocks, fresh prompts and an empty journal, so its results do
        // not mix with those of the previous case.
        FillBlocks();
        const Bytes before = BlocksAsFile();
        prompts = ScriptedPrompts();
        window.ClearJournal();
        WriteAll(dir / "bad.qcf", refused.content);

        EXPECT_FALSE(config.ReadConfigFile(PathOf("bad.qcf")));

        EXPECT_EQ(Messages(), refused.messages);
        EXPECT_EQ(BlocksAsFile(), before);
        // A refused file posts no refresh event.
        EXPECT_TRUE(window.Events().empty());
    }
}

// A missing file, a folder and an empty path all fail with no message at all, and the blocks are
// left as they were.
TEST_F(ConfigFileTest, WhatCannotBeOpenedIsRefusedSilently) {
    FillBlocks();
    const Bytes before = BlocksAsFile();
    fs::create_directory(dir / "folder.qcf");

    EXPECT_FALSE(config.ReadConfigFile(PathOf("missing.qcf")));
    EXPECT_FALSE(config.ReadConfigFile(PathOf("folder.qcf")));
    EXPECT_FALSE(config.ReadConfigFile(""));

    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(BlocksAsFile(), before);
}

#if !defined(_WIN32)
// A plain open of a FIFO for reading blocks until a writer appears; the test only finishes if
// ReadConfigFile returns without one.
TEST_F(ConfigFileTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    ASSERT_EQ(mkfifo(PathOf("pipe.qcf").c_str(), 0600), 0);

    EXPECT_FALSE(config.ReadConfigFile(PathOf("pipe.qcf")));
    EXPECT_TRUE(Messages().empty());
}
#endif

// Failing within the first 16 bytes gives the header message; failing at 16 bytes or later gives
// the message with the path and kError, and the blocks stay as they were in every case.
TEST_F(ConfigFileTest, ReadErrorsAreShownAndLeaveTheBlocksUntouched) {
    WriteAll(dir / "a.qcf", FileOf(Pattern(GatewayBlock::kSize, 3), Pattern(HartBlock::kSize, 9)));
    files.fault = FaultyFiles::Fault::ReadFails;
    const std::string path = PathOf("a.qcf");
    struct Case {
        std::size_t failsAfter;
        std::string message;
    };
    const std::vector<Case> cases = {
        {0, kHeaderUnreadable},
        {15, kHeaderUnreadable},
        {16, "读取文件“" + path + "”时出错：Input/output error"},
        {300, "读取文件“" + path + "”时出错：Input/output error"},
    };
    // Each case refills the blocks and resets the prompts, so the blocks can be compared with the
    // same state afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failsAfter);
        FillBlocks();
        const Bytes before = BlocksAsFile();
        prompts = ScriptedPrompts();
        files.readFailsAfter = c.failsAfter;

        EXPECT_FALSE(config.ReadConfigFile(path));

        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(BlocksAsFile(), before);
    }
}

TEST_F(ConfigFileTest, AWrongHeaderWinsOverALaterReadError) {
    // The ninth byte is in the header's zero padding, so setting it to 1 breaks the header; the
    // read then fails at byte 100, after the header has arrived.
    WriteAll(dir / "a.qcf", WithByte(FileOf(Bytes(187), Bytes(309)), 8, 1));
    files.fault = FaultyFiles::Fault::ReadFails;
    files.readFailsAfter = 100;

    EXPECT_FALSE(config.ReadConfigFile(PathOf("a.qcf")));

    // Only the format message is shown, not the read error as well.
    EXPECT_EQ(Messages(), std::vector<std::string>{kWrongFormat});
}

// The two completion bytes to write into the blocks, gateway first.
struct Completion {
    std::uint8_t gateway;
    std::uint8_t hart;
};

TEST_F(ConfigFileTest, SaveBeforeTheReadIsCompleteIsRefused) {
    // Every mix with a zero byte is tried; the combination 1, 1 is the success case in the next
    // test.
    for (const Completion completion : {Completion{0, 0}, Completion{1, 0}, Completion{0, 1}}) {
        SCOPED_TRACE(testing::Message() << int(completion.gateway) << int(completion.hart));
        FillBlocks();
        blocks.gateway.writeUnsigned(gateway_offset::kBlockComplete, 1, completion.gateway);
        blocks.hart.writeUnsigned(hart_offset::kBlockComplete, 1, completion.hart);
        prompts = ScriptedPrompts();
        prompts.AnswerSaveFileName(PathOf("a.qcf"));

        EXPECT_FALSE(config.SaveConfiguration());

        // The refusal comes before the dialog, so the scripted file name is never asked for and no
        // file is written.
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].kind, PromptKind::Message);
        EXPECT_EQ(prompts.Asked()[0].text, kNotComplete);
        EXPECT_TRUE(FilesInDir().empty());
    }
}

TEST_F(ConfigFileTest, SaveProposesTheTagAndDateAndReportsSuccess) {
    FillBlocks();
    // "流量" in the ANSI code page, then a '/', which no file name holds.
    SetTag({0xC1, 0xF7, 0xC1, 0xBF, '/', '1', 0});
    // A fixed date makes the proposed name predictable.
    config.SetToday([] { return std::string("2026-12-13"); });
    prompts.AnswerSaveFileName(PathOf("saved.qcf"));

    EXPECT_TRUE(config.SaveConfiguration());

    ASSERT_EQ(prompts.Asked().size(), 2u);
    const AskedPrompt& dialog = prompts.Asked()[0];
    EXPECT_EQ(dialog.kind, PromptKind::SaveFileName);
    // The proposed name is the tag decoded through the codec, cleaned of the '/', and then the
    // date.
    EXPECT_EQ(dialog.proposedName, "流量_1_2026-12-13");
    // The log names the full path chosen in the dialog, not the proposed name.
    EXPECT_EQ(window.LogLines(),
              std::vector<std::string>{"配置文件已保存：" + PathOf("saved.qcf")});
    EXPECT_EQ(dialog.filter, kFilter);
    EXPECT_EQ(dialog.defaultExtension, "qcf");
    // Second and last prompt: the success message with the information icon and empty dialog
    // fields.
    EXPECT_EQ(prompts.Asked()[1],
              (AskedPrompt{PromptKind::Message, kSaved, MessageIcon::Information, {}, {}, {}}));
    EXPECT_EQ(ReadAll(dir / "saved.qcf"), BlocksAsFile());
}

TEST_F(ConfigFileTest, ProposedNameReadsAtMostTheTagsEightBytes) {
    struct Case {
        Bytes tag;
        const char* proposed;
    };
    // A ninth byte ('Z') is dropped; a tag that is empty or only spaces gives the date alone;
    // trailing spaces are trimmed, so "PT" and six spaces become "PT".
    const std::vector<Case> cases = {
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'Z'}, "ABCDEFGH_2026-12-13"},
        {{0}, "2026-12-13"},
        {{' ', ' ', ' ', 0}, "2026-12-13"},
        {{'P', 'T', ' ', ' ', ' ', ' ', ' ', ' ', 0}, "PT_2026-12-13"},
    };
    config.SetToday([] { return std::string("2026-12-13"); });
    for (const Case& c : cases) {
        FillBlocks();
        SetTag(c.tag);
        prompts = ScriptedPrompts();
        // Cancelled, so only the dialog's proposal matters and no file is written.
        prompts.AnswerSaveFileName(std::nullopt);

        // The result is not checked, because the cancelled dialog makes the save return false.
        config.SaveConfiguration();

        ASSERT_FALSE(prompts.Asked().empty());
        EXPECT_EQ(prompts.Asked()[0].proposedName, c.proposed);
    }
}

TEST_F(ConfigFileTest, CancelledSaveDialogWritesNothing) {
    FillBlocks();
    prompts.AnswerSaveFileName(std::nullopt);

    // Cancelling is reported as false, like a refusal, but without any message.
    EXPECT_FALSE(config.SaveConfiguration());

    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].kind, PromptKind::SaveFileName);
    EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(ConfigFileTest, OpenLoadsTheChosenFile) {
    const Bytes file = FileOf(Pattern(GatewayBlock::kSize, 3), Pattern(HartBlock::kSize, 9));
    WriteAll(dir / "a.qcf", file);
    prompts.AnswerOpenFileName(PathOf("a.qcf"));

    // Loaded is returned only after the chosen file has been read in.
    EXPECT_EQ(config.OpenConfiguration(), ConfigOpenResult::Loaded);

    EXPECT_EQ(BlocksAsFile(), file);
    // Opening a valid file shows only the dialog, with no success message.
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].kind, PromptKind::OpenFileName);
    EXPECT_EQ(prompts.Asked()[0].filter, kFilter);
    EXPECT_EQ(prompts.Asked()[0].defaultExtension, "qcf");
}

TEST_F(ConfigFileTest, OpenCancelledOrRefusedChangesNothing) {
    FillBlocks();
    const Bytes before = BlocksAsFile();
    // The first 500 bytes of a valid file: the header is right, but the file is too short.
    WriteAll(dir / "short.qcf", Truncated(before, 500));

    prompts.AnswerOpenFileName(std::nullopt);
    // Cancelled and NotLoaded are separate results, so the caller can tell the user's cancel from
    // a refused file.
    EXPECT_EQ(config.OpenConfiguration(), ConfigOpenResult::Cancelled);
    prompts.AnswerOpenFileName(PathOf("short.qcf"));
    EXPECT_EQ(config.OpenConfiguration(), ConfigOpenResult::NotLoaded);

    EXPECT_EQ(BlocksAsFile(), before);
    EXPECT_TRUE(window.Events().empty());
    // The short file is refused with its reason; the cancel says nothing.
    ASSERT_EQ(Messages().size(), 1u);
    // The message names the file and its 500 bytes.
    EXPECT_NE(Messages()[0].find("short.qcf”只有 500 字节"), std::string::npos);
}

// An opened file says which file and which device it holds; while a device
// is connected, also that its values are not on the device yet.
TEST_F(ConfigFileTest, AnOpenedFileIsNamedWithItsTagInTheLog) {
    // SetCurrentPollAddress(3) stands for a connected device and -1 for none.
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "without a device");
        window.ClearJournal();
        shared.SetCurrentPollAddress(connected ? 3 : -1);
        blocks.hart.writeText(hart_offset::kTag, 9, "FILETAG");
        ASSERT_TRUE(config.WriteConfigFile(PathOf("plant.qcf")));
        ASSERT_TRUE(config.ReadConfigFile(PathOf("plant.qcf")));
        // The log names the file without its folder, and the tag read from the file.
        std::string expected = "已打开配置文件“plant.qcf”（位号 FILETAG）";
        if (connected) {
            expected += "：文件中的值尚未写入设备，在各页按“应用”写入";
        }
        EXPECT_EQ(window.LogLines(), std::vector<std::string>{expected});
    }
}

// A failed save never destroys the file it replaces.
TEST_F(ConfigFileTest, AFailedSaveLeavesTheOldFileAsItWas) {
    const std::string path = PathOf("old.qcf");
    // The text expected for both a half-written file and a failed replace: it names the target
    // path and ends with kError.
    const std::string writeError = "写入文件“" + path + "”时出错：Input/output error";
    struct Case {
        FaultyFiles::Fault fault;
        std::string message;
    };
    // A failed create gives kCannotCreate; a failed write or replace gives the message with the
    // path.
    const std::vector<Case> cases = {
        {FaultyFiles::Fault::CreateFails, kCannotCreate},
        {FaultyFiles::Fault::WriteFailsHalfway, writeError},
        {FaultyFiles::Fault::ReplaceFails, writeError},
    };
    // 512 bytes of different content, so an overwritten file would not compare equal.
    const Bytes old = Pattern(512, 17);
    FillBlocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // Rewritten before each case, so every case starts from the same old file.
        WriteAll(path, old);
        files.fault = c.fault;
        prompts = ScriptedPrompts();

        EXPECT_FALSE(config.WriteConfigFile(path));

        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(ReadAll(path), old);
        // Only the old file remains, so a temporary file made before the failure has been removed.
        EXPECT_EQ(FilesInDir(), std::vector<std::string>{"old.qcf"});
    }
}

bool ConfigFileTest::WriteWhileTheSystemRefuses(const std::string& name) {
#if defined(_WIN32)
    // Held without sharing, as a spreadsheet holds what it shows: the
    // replacing rename is refused.
    const HANDLE held = CreateFileW((dir / name).wstring().c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(held, INVALID_HANDLE_VALUE);
    // The handle was opened without share flags, so replacing the file fails while it is held; it
    // is closed only after the write.
    const bool written = config.WriteConfigFile(PathOf(name));
    CloseHandle(held);
#else
    // A file size limit makes the real write fail half-way, even for root.
    rlimit saved{};
    // The current limit is saved so that it can be restored after the write.
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ turns writes past the limit into failing calls instead of a signal that
    // ends the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // With a 100-byte limit, the 512-byte write stops part of the way; the old 50-byte file was
    // written before the limit was set.
    limited.rlim_cur = 100;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = config.WriteConfigFile(PathOf(name));
    // Restored at once, so later tests can write files of any size.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
#endif
    return written;
}

TEST_F(ConfigFileTest, AWriteTheSystemRefusesLeavesTheOldFileAsItWas) {
    // 50 bytes, under the limit that the POSIX branch sets during the write.
    const Bytes old = Pattern(50, 17);
    WriteAll(dir / "old.qcf", old);
    FillBlocks();

    EXPECT_FALSE(WriteWhileTheSystemRefuses("old.qcf"));

    ASSERT_EQ(Messages().size(), 1u);
    // Only the prefix is compared, because the system's error text after it differs from one
    // platform to another.
    EXPECT_EQ(Messages()[0].rfind("写入文件“" + PathOf("old.qcf") + "”时出错：", 0), 0u)
        << Messages()[0];
    EXPECT_EQ(ReadAll(dir / "old.qcf"), old);
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"old.qcf"});
}

TEST_F(ConfigFileTest, ARenameOverAFolderFailsAndLeavesNoTemporaryFile) {
    FillBlocks();
    fs::create_directory(dir / "folder.qcf");
    // A folder that is not empty cannot be replaced by a file, so the last step fails.
    WriteAll(dir / "folder.qcf" / "inside", {1, 2, 3});

    EXPECT_FALSE(config.WriteConfigFile(PathOf("folder.qcf")));

    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("写入文件“" + PathOf("folder.qcf") + "”时出错：", 0), 0u);
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"folder.qcf"});
    // The folder and its content are left as they were.
    EXPECT_EQ(ReadAll(dir / "folder.qcf" / "inside"), (Bytes{1, 2, 3}));
}

#if !defined(_WIN32)
// A pipe (or, for root, a device such as /dev/null) keeps what it is: it is
// never replaced by a plain file.
TEST_F(ConfigFileTest, ASpecialFileIsNotReplaced) {
    FillBlocks();
    ASSERT_EQ(mkfifo(PathOf("pipe.qcf").c_str(), 0600), 0);

    EXPECT_FALSE(config.WriteConfigFile(PathOf("pipe.qcf")));

    ASSERT_EQ(Messages().size(), 1u);
    // The message ends with "Not a regular file", so the target is checked before anything is
    // written to the folder.
    EXPECT_EQ(Messages()[0], "写入文件“" + PathOf("pipe.qcf") + "”时出错：Not a regular file");
    // The FIFO is still a FIFO, so nothing was put in its place.
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.qcf"));
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"pipe.qcf"});
}
#endif

TEST_F(ConfigFileTest, AFileThatCannotBeCreatedIsReported) {
    FillBlocks();

    // One target is in a folder that does not exist, and the other is the test folder itself; both
    // give kCannotCreate.
    EXPECT_FALSE(config.WriteConfigFile(PathOf("no-such-folder/a.qcf")));
    EXPECT_FALSE(config.WriteConfigFile(PathOf("")));

    EXPECT_EQ(Messages(), (std::vector<std::string>{kCannotCreate, kCannotCreate}));
    // Neither attempt leaves a file in the test folder.
    EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(ConfigFileTest, AWriteProtectedFileIsKept) {
    const Bytes old = Pattern(512, 17);
    WriteAll(dir / "ro.qcf", old);
    // Read-only for owner and group; the fixture's destructor only restores permissions on the
    // folder.
    fs::permissions(dir / "ro.qcf", fs::perms::owner_read | fs::perms::group_read);
    FillBlocks();

    EXPECT_FALSE(config.WriteConfigFile(PathOf("ro.qcf")));

    // A file without write permission is expected to be reported as kCannotCreate, not as a write
    // error.
    EXPECT_EQ(Messages(), std::vector<std::string>{kCannotCreate});
    EXPECT_EQ(ReadAll(dir / "ro.qcf"), old);
}

#if !defined(_WIN32)
// Windows files have no permission bits, and a link needs a privilege there.
TEST_F(ConfigFileTest, ASavedFileKeepsItsPermissionsAndItsLink) {
    WriteAll(dir / "target.qcf", Pattern(512, 17));
    fs::permissions(dir / "target.qcf",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative link inside the folder, so a write through it reaches target.qcf.
    fs::create_symlink("target.qcf", dir / "link.qcf");
    FillBlocks();

    // The save is given the link's path.
    ASSERT_TRUE(config.WriteConfigFile(PathOf("link.qcf")));

    // The link is still a link after the save, so the new content went to its target.
    EXPECT_TRUE(fs::is_symlink(dir / "link.qcf"));
    EXPECT_EQ(ReadAll(dir / "target.qcf"), BlocksAsFile());
    // The target keeps its permission bits (read and write for the owner, read for the group).
    EXPECT_EQ(fs::status(dir / "target.qcf").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"link.qcf", "target.qcf"}));
}
#endif

TEST_F(ConfigFileTest, ATakenTemporaryNameIsSkipped) {
    FillBlocks();
    // The first three creates answer Exists, so a save has to try other names.
    files.namesTaken = 3;

    EXPECT_TRUE(config.WriteConfigFile(PathOf("a.qcf")));

    // Three taken names and one create that succeeds make four calls.
    EXPECT_EQ(files.createCalls, 4);
    EXPECT_EQ(ReadAll(dir / "a.qcf"), BlocksAsFile());
}

}  // namespace
}  // namespace kvx
