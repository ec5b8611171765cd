/*
 * Runs one randomised session of a technician against a simulated HART loop, and checks after
 * every step that the gateway changed only as the step allowed and that everything the tool
 * reported was true. A Sequence draws every choice from one generator seeded with the sequence's
 * seed: the loop's devices, the faults, refusals and write-protect flips put on the wire before
 * each step, and the step itself, weighted by whether the tool is connected. During each step a
 * StepModel records which values may have been sent and what the tool claimed, and a state
 * snapshot taken before the step serves as the reference. CheckStep then compares the target's
 * state after the step with both, and also checks the bystander, the tool's picture of the device,
 * saved files and downloads. The GUI's worker runs on the calling thread between steps, and the
 * command-line tool runs as a second ToolInstance on the same wire.
 */
#include "tests/comm/oracle_sequence.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string_view>

#include "comm/comm_worker.h"
#include "comm/config_file.h"
#include "comm/download_thread.h"
#include "comm/file_system.h"
#include "comm/scan_session.h"
#include "comm/scan_state.h"
#include "comm/scan_thread.h"
#include "engine/comm_status.h"
#include "model/device_actions.h"
#include "model/enum_tables.h"
#include "model/param_compare.h"
#include "model/param_controls.h"
#include "model/param_keys.h"
#include "model/param_list.h"
#include "model/param_storage.h"
#include "model/param_value.h"
#include "model/pending_values.h"
#include "model/per_device_values.h"
#include "model/settings_finder.h"
#include "model/write_plan.h"
#include "session/scripted_prompts.h"
#include "sim/fault_plan.h"
#include "sim/gateway_params.h"
#include "sim/units.h"
#include "tests/comm/gateway_world.h"
#include "tests/comm/memory_files.h"
#include "tests/comm/oracle_truth.h"

namespace kvx::test::oracle {
namespace {

// Each sequence runs between these many steps, both ends included; kMostEntries caps how many
// values a page or a command line changes in one step.
constexpr int kFewestSteps = 20;
constexpr int kMostSteps = 60;
constexpr int kMostEntries = 4;
// The gateway's date keeps the year in one byte as an offset from this base, so it can hold the
// years 1900 to 2155.
constexpr int kYearBase = 1900;

// These are log lines the tool writes. They are compared exactly with the main window's log to
// tell how an apply, a read or a download ended.
constexpr std::string_view kWrittenText = "参数写入完成";
constexpr std::string_view kNothingToWriteText = "没有需要写入的更改";
constexpr std::string_view kReadCompleteText = "参数读取完成";
constexpr std::string_view kDownloadDoneText = "参数下载全部成功！";

// A float the tool counts as unchanged when it moves by no more than this.
constexpr double kFloatTolerance = 1e-6;

// Entries a technician may type into a number field that are no number the
// field can take.
constexpr std::array<std::string_view, 12> kBadNumbers = {
    "", "abc", "12,5", "1.2.3", "5x", "--3", "nan", "inf", "1e39", "0x10", "+-1", "."};
// Numbers the float fields receive, formatted in several ways by TypedFloat; negatives, fractions
// and large values all count as valid entries.
constexpr std::array<double, 18> kNumbers = {0,   0.5, 1,    2.5, 10,  20,    50,      60,  75,
                                             100, 150, 1000, -1,  -50, 0.001, 3.14159, 1e6, 61};
// Only characters that Fits accepts in a packed field: codes 0x20 to 0x5F, plus lower-case
// letters.
constexpr std::string_view kPackable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -./:#@abcdefghijklmnopqrstuvwxyz";
// Each of these lies outside that set, so a packed entry that starts with one must be refused.
constexpr std::array<std::string_view, 6> kUnpackable = {"~", "{", "|", "`", "é", "中"};
// Pieces of a long tag, some of one byte and some of more once encoded, so the encoded length
// grows unevenly as TypedLongTag adds them.
constexpr std::array<std::string_view, 8> kTagPieces = {"PT-", "位号", "温度", "A",
                                                        "7",   " ",    "Ω",    "x"};
// TypedLongTag appends this now and then; Fits then rejects the tag whenever its encoding does not
// come back unchanged.
constexpr std::string_view kNotInCodePage = "😀";

// Refusals the gateway might give any command; none is a warning.
constexpr std::array<std::uint8_t, 7> kRefusalCodes = {2, 3, 4, 5, 6, 7, 16};

// One running copy of the tool: its window, shared state, engine and the
// parameter world, on the loop's wire.
struct ToolInstance {
    // The engine is built in the initialiser list from shared, which is declared before it and so
    // already constructed. The window is attached only after its controls exist.
    explicit ToolInstance(LinkIo& link) : engine(link, shared) {
        AddParameterControls(window);
        shared.AttachMainWindow(&window);
    }
    // The window is detached before any member is destroyed, so shared never points at a window
    // that is being torn down.
    ~ToolInstance() { shared.DetachMainWindow(); }
    ToolInstance(const ToolInstance&) = delete;
    ToolInstance& operator=(const ToolInstance&) = delete;

    // The text of a parameter's control on its page.
    std::string ControlText(const ParamBinding& binding) const {
        const std::optional<ControlState> control =
            window.Control(PageOfGroup(binding.group), static_cast<int>(binding.ctrlId));
        // An absent control reads as an empty text, the same as an empty field.
        return control ? control->text : std::string();
    }

    HeadlessMainWindow window;
    SharedState shared{ShortSleep};
    HartEngine engine;
    StorageBlocks blocks;
    ParamTableState values;
    AnsiCodec codec{"GBK"};
    ParamContext context{engine, shared, blocks, values, codec};
};

// A value the technician enters and what it means: the value the gateway is
// to hold, or nothing for an entry the tool must refuse.
struct Entry {
    std::size_t row = 0;
    std::string text;
    // Empty when the text is one the tool must refuse: a bad number, an unknown list item, or a
    // text that does not fit its field.
    std::optional<ParamValue> meant;
    // A change from what the tool holds; a file's value equal to it is none.
    bool change = true;
};

// A configuration file as it lies on the disk, and the rows it holds as read
// from a gateway.
struct FileContent {
    StorageBlocks blocks;
    // The rows whose values in the blocks came from a read of a gateway; FileEntries looks only at
    // these.
    std::vector<std::size_t> rows;
};

// What one step may change on the gateway, and what the tool said it did.
struct StepModel {
    std::map<std::size_t, std::vector<ParamValue>> values;  // per row: values asked for
    std::vector<Held> dates;                                // whole dates asked for
    // A plan wrote the range before a unit that converts it.
    bool rangeMayFollowUnit = false;
    std::vector<std::pair<std::size_t, Held>> claimed;  // confirmed on the gateway, says the tool
    std::vector<std::pair<std::size_t, Held>> printed;  // what kvxctl printed for its rows
    std::vector<float> fixedCurrents;                   // the loop current may be fixed at these
    bool fixedMayStay = false;  // the technician or a failed leave keeps it fixed
    bool endsConnection = false;
    // The PV's zero offset may have moved, because a zero command went out and may have been
    // carried out.
    bool zeroMayMove = false;
    bool lossy = false;  // a reply may be lost after the gateway acted
    // Set by a Connect that ran the start-up read; CheckStartUp then compares startUpLastLine with
    // the blocks.
    bool startUp = false;
    std::string startUpLastLine;
    std::optional<StorageBlocks> savedFile;     // the file saved, as it lies on the disk
    std::vector<std::size_t> savedRows;         // the rows read when it was saved
    std::optional<FileContent> downloadedFile;  // every difference was written and confirmed
};

// The enumerators double as indexes into ChooseAction's weights, so their order and kActionCount
// must stay in step with that array.
enum class Action {
    Connect,
    ApplyPage,
    ApplyOpenedFile,
    Set,
    OpenFile,
    SaveFile,
    BatchDownload,
    DownloadIntoConnected,
    DownloadDifferences,
    FindInstrument,
    LoopTest,
    LeaveLoopTest,
    PvZero,
    Disconnect,
    Wait,
};
// Must equal the number of Action enumerators, which is 15.
constexpr std::size_t kActionCount = 15;

// A row the tool can write is not read-only, has a write command that is neither 0 nor 255, and
// has at least one byte of storage.
bool IsWritableRow(std::size_t row) {
    const ParamBinding& binding = ParamTable[row];
    return !binding.readOnly && binding.writeCmd != 0 && binding.writeCmd != 255 &&
           binding.len >= 1;
}

bool Contains(const std::vector<Held>& helds, const Held& held) {
    return std::find(helds.begin(), helds.end(), held) != helds.end();
}

std::string Joined(const std::vector<Held>& helds) {
    std::string text;
    for (const Held& held : helds) {
        text += (text.empty() ? "" : ", ") + held;
    }
    return text;
}

// The date's wire bytes are day, month and years since 1900. For example, {29, 2, 124} is 29
// February 2024 and valid, while {29, 2, 123} is not; a month or day of 0 is never valid.
bool IsCalendarDate(const std::array<std::uint8_t, 3>& wire) {
    using namespace std::chrono;
    return year_month_day{year(kYearBase + wire[2]), month(wire[1]), day(wire[0])}.ok();
}

// A float's held text carries its bit pattern as "(0x...)", which is read back as the float:
// (0x3F800000) gives 1.0. A text without it gives nothing, so SameValue compares it exactly.
std::optional<float> FloatOf(const Held& held) {
    unsigned bits = 0;
    const std::size_t open = held.find("(0x");
    if (open == std::string::npos || std::sscanf(held.c_str() + open, "(0x%X)", &bits) != 1) {
        return std::nullopt;
    }
    return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
}

// Equal, floats within the tool's own threshold of a change.
bool SameValue(const Held& a, const Held& b) {
    const std::optional<float> x = FloatOf(a);
    const std::optional<float> y = FloatOf(b);
    if (x && y) {
        // Both sides must parse as floats; a float against any other text falls through to the
        // exact comparison.
        return std::fabs(static_cast<double>(*x) - static_cast<double>(*y)) <= kFloatTolerance;
    }
    return a == b;
}

std::string Summary(const WritePlanResult& result) {
    std::string text;
    for (const WrittenParameter& parameter : result.parameters) {
        text +=
            " " + ParamKey(parameter.row) + ":" + std::string(WriteVerdictName(parameter.verdict));
    }
    return text + " [" + std::string(PlanEndName(result.end)) + "]";
}

// Returns the last verdict the plan reports for the row, or nothing when the plan never listed it.
std::optional<WriteVerdict> VerdictOf(const WritePlanResult& result, std::size_t row) {
    std::optional<WriteVerdict> verdict;
    for (const WrittenParameter& parameter : result.parameters) {
        if (parameter.row == row) {
            verdict = parameter.verdict;
        }
    }
    return verdict;
}

bool Logged(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A read is complete only when both blocks carry 1 in their completion byte.
bool BlocksComplete(const StorageBlocks& blocks) {
    return blocks.hart.readUnsigned(hart_offset::kBlockComplete, 1) == 1 &&
           blocks.gateway.readUnsigned(gateway_offset::kBlockComplete, 1) == 1;
}

// The PV's device variable is the first dynamic variable's mapping; an index past the device
// variables is taken as variable 0.
std::uint8_t PvVariable(const sim::DeviceState& state) {
    const std::uint8_t n = state.config.dynamicVariables[0];
    return n < sim::kDeviceVariableCount ? n : 0;
}

// The file's blocks as its bytes lie, when it is one the tool must open: the
// whole 512 bytes behind the signature.
std::optional<StorageBlocks> BlocksOfFile(const std::vector<std::uint8_t>& bytes) {
    // A file that is too short, or that differs in any byte of the header, is no configuration.
    // Bytes past the two blocks are never looked at.
    if (bytes.size() < kConfigFileSize ||
        !std::equal(configFileHeader.begin(), configFileHeader.end(), bytes.begin())) {
        return std::nullopt;
    }
    StorageBlocks blocks;
    std::copy_n(bytes.begin() + kConfigGatewayOffset, GatewayBlock::kSize,
                blocks.gateway.bytes().begin());
    std::copy_n(bytes.begin() + kConfigHartOffset, HartBlock::kSize, blocks.hart.bytes().begin());
    return blocks;
}

// A reply's response code as the wire carries it, "?" for a reply too
// spoiled to tell.
std::string ReplyCode(const std::vector<std::uint8_t>& bytes) {
    constexpr std::uint8_t kPreamble = 0xFF;
    constexpr std::uint8_t kShortReply = 0x06;
    constexpr std::uint8_t kLongReply = 0x86;
    std::size_t at = 0;
    // Preamble bytes are skipped first; the delimiter that follows tells the reply's frame shape.
    while (at < bytes.size() && bytes[at] == kPreamble) {
        ++at;
    }
    // The response code sits 4 bytes after a short-frame delimiter and 8 after a long one. With
    // five preambles, the delimiter is at index 5 and the code at 9 or 13. An unknown delimiter,
    // or a frame that ends first, yields "?".
    std::size_t code = bytes.size();
    if (at < bytes.size() && bytes[at] == kShortReply) {
        code = at + 4;
    } else if (at < bytes.size() && bytes[at] == kLongReply) {
        code = at + 8;
    }
    return code < bytes.size() ? std::to_string(bytes[code]) : "?";
}

// The step's conversation for a replay: each request's command and data,
// each reply's response code.
std::string WireText(const SimLink& link) {
    std::string text = "    wire:";
    for (const WireFrame& frame : link.frames()) {
        if (frame.fromMaster) {
            // A master frame that carries no command shows as 255, and its data bytes follow
            // dot-separated, e.g. " >18.1.2".
            text += " >" + std::to_string(CommandOf(frame).value_or(255));
            for (const std::uint8_t byte : DataOf(frame)) {
                text += "." + std::to_string(byte);
            }
        } else {
            text += " <" + ReplyCode(frame.bytes);
        }
    }
    return text;
}

// Scans exactly one address on the calling thread. Afterwards shared.currentPollAddress() is
// negative when nobody answered, and every caller checks that before going on.
void Identify(ToolInstance& tool, int address) {
    ScanState scan;
    scan.scanStart.store(address);
    scan.scanEnd.store(address);
    ScanSession session(scan, tool.shared);
    ScanThread(tool.context, scan, session);
}

class Sequence {
  public:
    Sequence(std::uint64_t seed, std::ostream* trace);
    SequenceOutcome Run();

  private:
    // Chance and choice, all from the sequence's seed.
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    // Both ends are included: Between(1, 3) yields 1, 2 or 3.
    int Between(int first, int last) { return std::uniform_int_distribution(first, last)(rng_); }
    // count must be at least 1, since count - 1 of 0 would wrap around. Pick inherits this rule,
    // and its callers check for empty ranges first.
    std::size_t Index(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng_);
    }
    template <typename Range>
    auto Pick(const Range& range) -> decltype(*std::begin(range)) {
        return *(std::begin(range) + static_cast<std::ptrdiff_t>(Index(std::size(range))));
    }

    // The wire and the gateway between the technician's steps.
    std::string DisturbTheWire();
    bool LossyFaultsPending() const;

    Action ChooseAction();
    std::string RunAction(Action action);

    // The technician's steps.
    std::string Connect();
    std::string Disconnect();
    std::string ApplyPage();
    std::string ApplyOpenedFile();
    std::string SetFromCommandLine();
    std::string OpenFileWhileConnected();
    std::string SaveFile();
    std::string BatchDownload();
    std::string DownloadIntoConnected();
    std::string DownloadDifferencesOfFile();
    std::string FindInstrument();
    std::string LoopTest(float milliamperes);
    std::string PvZero();
    std::string LetTimePass();

    // Entries: typed, chosen from a list, or a file's values.
    Entry Typed(std::size_t row);
    Entry TypedFloat(std::size_t row);
    Entry TypedNumber(std::size_t row);
    Entry TypedPacked(std::size_t row);
    Entry TypedLongTag(std::size_t row);
    Entry Chosen(std::size_t row, const std::string& item) const;
    bool Fits(std::size_t row, const ParamValue& value) const;
    std::optional<FileContent> ContentOf(const std::string& path) const;
    std::vector<Entry> FileEntries(const FileContent& file) const;
    std::string Describe(const std::vector<Entry>& entries) const;

    // Pages.
    int ListedDeviceVariables() const;
    void ShowDeviceVariable(int n, bool fromFile);
    std::vector<Entry> EnterOnPage(const std::vector<std::int32_t>& groups, int count);
    bool ChangesTheToolsValue(const Entry& entry) const;
    std::vector<Entry> PendingOn(const std::vector<std::int32_t>& groups);
    std::string ApplyGroups(const std::vector<std::int32_t>& groups);
    std::string FileToOpen(std::string& text);
    std::optional<StorageBlocks> ReadFileBlocks(const std::string& path, std::string_view use);
    void KeepLoadedFile();

    // What a step asked for.
    bool AddressTaken(std::uint64_t address) const;
    void Allow(std::size_t row, const ParamValue& value);
    void AllowDate(const std::vector<Entry>& parts);
    void TakeTyped(const std::vector<Entry>& entries);
    void TakeResult(const std::vector<Entry>& entries, const WritePlanResult& result);
    bool MayHaveReached(std::optional<WriteVerdict> verdict) const;
    bool IsDatePart(std::size_t row) const;

    // The invariants.
    void CheckStep();
    void CheckGatewayChanges(const sim::DeviceState& after);
    void CheckRestOfGateway(const sim::DeviceState& after);
    std::vector<Held> AllowedFor(std::size_t row, const sim::DeviceState& after) const;
    std::vector<float> ConvertedBy(float value, int n, const sim::DeviceState& after,
                                   const std::vector<float>& extra) const;
    void CheckClaims(const sim::DeviceState& after);
    void CheckPicture(const sim::DeviceState& after);
    void CheckStartUp(const sim::DeviceState& after);
    void CheckSavedFile(const sim::DeviceState& after);
    void CheckDownloadedFile(const sim::DeviceState& after);
    void CheckBystander();
    void Violation(const std::string& text) { violations_.push_back(text); }

    std::uint64_t seed_;
    std::mt19937_64 rng_;
    std::ostream* trace_;

    sim::Loop loop_;
    SimLink link_{loop_};
    // Both are returned by loop_.addDevice. bystander_ stays null when the loop has only the
    // target.
    sim::Device* target_ = nullptr;
    sim::Device* bystander_ = nullptr;
    // The bystander's state at the start; CheckBystander compares against it after every step.
    sim::DeviceState bystanderStart_;
    // Built after link_, which it talks through. It is declared before worker_, so the worker,
    // which works on gui_.context, is destroyed first.
    ToolInstance gui_{link_};
    // Present exactly while connected_ is true: Connect creates it and Disconnect resets it.
    std::optional<CommWorker> worker_;
    MemoryFiles files_;
    // Paths a save wrote, from which FileToOpen picks; spoiled copies are never added here.
    std::vector<std::string> savedFiles_;
    // The rows each file holds as read from a gateway.
    std::map<std::string, std::vector<std::size_t>> rowsOfFile_;
    // Numbers every saved and spoiled file, so no two files share a path.
    int fileCount_ = 0;

    // The technician's world as the oracle keeps it.
    bool connected_ = false;
    // While set, CheckPicture and CheckSavedFile skip the write-protect row; it stays set until
    // the next Connect reads the row afresh.
    bool protectToggled_ = false;              // write protection changed behind the tool's back
    bool fixedLeftByUser_ = false;             // the technician chose to keep a fixed loop current
    std::optional<FileContent> openedFile_;    // opened while connected
    std::optional<FileContent> fileInBlocks_;  // the file a batch download is to write
    // What the pages show that the technician entered (or opened) and the
    // device does not hold yet: the next apply of the page sends it.
    std::map<std::size_t, Entry> pending_;
    struct Refusal {
        std::uint8_t command = 0;
        std::uint8_t code = 0;
        int times = 0;
    };
    // A refusal planned by DisturbTheWire. The frame hook turns each matching request into an
    // injected response code until times runs out.
    std::optional<Refusal> refusal_;

    // The step in progress.
    StepModel step_;
    // The target's state at the start of the step. It is taken after the wire was disturbed, so a
    // write-protect toggle made there is not counted as the step's doing.
    sim::DeviceState before_;
    std::vector<std::string> violations_;

    // Computed once at construction from the parameter table; rows_ is the set of rows every
    // invariant walks.
    const std::vector<std::size_t> rows_ = ConfigurationRows();
    // The gateway settings indexes that the tool's rows write; CheckRestOfGateway leaves them out
    // of its comparison.
    const std::vector<std::uint8_t> indexes_ = IndexesOfRows();
    const std::size_t pollAddressRow_ = Row("poll_address");
    const std::size_t tagRow_ = Row("tag");
    const std::size_t yearRow_ = Row("date.year");
    const std::size_t monthRow_ = Row("date.month");
    const std::size_t dayRow_ = Row("date.day");
    const std::size_t pvUnitRow_ = Row("pv.unit");
    const std::size_t pvVariableRow_ = Row("pv.variable");
    const std::size_t upperRow_ = Row("pv.upper");
    const std::size_t lowerRow_ = Row("pv.lower");
    const std::size_t writeProtectRow_ = Row("write_protect");
};

Sequence::Sequence(std::uint64_t seed, std::ostream* trace)
    : seed_(seed), rng_(seed), trace_(trace) {
    sim::DeviceSetup setup;
    // The target answers at address 0 seven times in ten, otherwise at 1 to 15. Its HART revision
    // is 7 three times in five.
    setup.pollAddress = static_cast<std::uint8_t>(Chance(0.7) ? 0 : Between(1, 15));
    setup.hartRevision = static_cast<std::uint8_t>(Pick(std::array{5, 6, 7, 7, 7}));
    setup.deviceRevision = static_cast<std::uint8_t>(Chance(0.3) ? 1 : 2);
    target_ = loop_.addDevice(setup);
    target_->state().config.settings.setRaw(
        sim::param::kValidVariables, static_cast<std::uint32_t>(Chance(0.6) ? 6 : Between(1, 6)));
    if (Chance(0.5)) {
        sim::DeviceSetup other;
        // The address is drawn again until it differs from the target's, so each device answers at
        // its own address.
        do {
            other.pollAddress = static_cast<std::uint8_t>(Between(0, 15));
        } while (other.pollAddress == setup.pollAddress);
        bystander_ = loop_.addDevice(other);
        bystanderStart_ = bystander_->state();
    }
    // A refusal planned for a command reaches the gateway with that command.
    link_.setFrameHook([this](const WireFrame& frame) {
        if (!frame.fromMaster || !refusal_ || CommandOf(frame) != refusal_->command) {
            return;
        }
        // Each matching request, retries included, gets one faulted reply. The planned count goes
        // down by one each time and the plan is dropped at zero, so a refusal planned twice hits
        // two requests.
        target_->faults().inject(sim::Fault::ResponseCode, 1, refusal_->code);
        if (--refusal_->times == 0) {
            refusal_.reset();
        }
    });
}

SequenceOutcome Sequence::Run() {
    SequenceOutcome outcome;
    outcome.seed = seed_;
    // Steps run one after another on this thread. The run stops after the first step that records
    // a violation.
    const int steps = Between(kFewestSteps, kMostSteps);
    for (int i = 0; i < steps; ++i) {
        // The model is cleared and the wire disturbed first. lossy is judged from the faults
        // pending before the step runs, and the snapshot is taken last, so only the step's own
        // effects show in the checks.
        step_ = StepModel{};
        const std::string disturbed = DisturbTheWire();
        step_.lossy = LossyFaultsPending();
        before_ = target_->state();
        std::string text = "#" + std::to_string(i + 1) + " " + RunAction(ChooseAction());
        if (connected_) {
            // The worker goes on between the technician's steps.
            worker_->RunCycle();
        }
        CheckStep();
        text += disturbed;
        outcome.stepLog.push_back(text);
        ++outcome.steps;
        if (trace_ != nullptr) {
            *trace_ << text << '\n' << WireText(link_) << '\n';
        }
        // Frames and the journal are cleared after each step, so WireText and PvZero's count of
        // sent frames see only one step's traffic.
        link_.clearRecords();
        gui_.window.ClearJournal();
        if (!violations_.empty()) {
            outcome.violations = violations_;
            break;
        }
    }
    return outcome;
}

// ---- the wire ----

std::string Sequence::DisturbTheWire() {
    std::string text;
    sim::FaultPlan& plan = target_->faults();
    // About a third of steps get 1 to 3 faults. Busy and silence are the most frequent, 4 in 19
    // each; trailing bytes and late replies are the rarest, 1 in 19 each.
    if (Chance(0.35)) {
        struct Kind {
            sim::Fault fault;
            const char* name;
            int mostReplies;
            int leastAmount;
            int mostAmount;
        };
        constexpr Kind kinds[] = {
            {sim::Fault::Busy, "busy", 3, 0, 0},
            {sim::Fault::BadChecksum, "bad checksum", 2, 0, 0},
            {sim::Fault::Truncated, "truncated", 2, 1, 6},
            {sim::Fault::NoiseBefore, "noise", 2, 1, 10},
            {sim::Fault::Silence, "silence", 6, 0, 0},
            {sim::Fault::TrailingBytes, "trailing bytes", 1, 1, 3},
            {sim::Fault::LateReply, "late reply", 1, 300, 2000},
        };
        std::discrete_distribution<std::size_t> kindOf({4, 3, 3, 3, 4, 1, 1});
        for (int count = Between(1, 3); count > 0; --count) {
            const Kind& kind = kinds[kindOf(rng_)];
            const int replies = Between(1, kind.mostReplies);
            // Only fault kinds with a non-zero upper bound take an amount; for late replies it
            // ranges from 300 to 2000.
            const int amount =
                kind.mostAmount == 0 ? 0 : Between(kind.leastAmount, kind.mostAmount);
            plan.inject(kind.fault, static_cast<std::uint32_t>(replies),
                        static_cast<std::uint32_t>(amount));
            text += std::string(" ") + kind.name + "x" + std::to_string(replies);
        }
    }
    if (Chance(0.08)) {
        const std::uint8_t revision = target_->state().deviceRevision;
        // The parameter read and write commands differ by device revision: 190 and 191 from
        // revision 2 on, 129 and 130 before. A refusal is aimed at one of them three times in ten,
        // otherwise at a command from the list.
        const std::uint8_t readParams = revision >= 2 ? 190 : 129;
        const std::uint8_t writeParam = revision >= 2 ? 191 : 130;
        const std::array<std::uint8_t, 20> commands = {1,  2,  3,  9,  12, 13, 15, 16, 17, 18,
                                                       19, 22, 34, 35, 40, 43, 44, 51, 53, 6};
        const std::uint8_t command =
            Chance(0.3) ? (Chance(0.5) ? readParams : writeParam) : Pick(commands);
        // A new plan replaces any refusal still pending from an earlier step, and it applies to 1
        // or 2 requests.
        refusal_ = Refusal{command, Pick(kRefusalCodes), Between(1, 2)};
        text += " refuse " + std::to_string(command) + " with " + std::to_string(refusal_->code);
    }
    bool& protect = target_->state().writeProtect;
    // Protection that is on goes off half the time, while protection that is off comes on only 4
    // times in 100, so it is mostly off.
    if (protect ? Chance(0.5) : Chance(0.04)) {
        protect = !protect;
        protectToggled_ = true;
        text += protect ? " write protect on" : " write protect off";
    }
    return text.empty() ? std::string() : "  [wire:" + text + "]";
}

// Busy is the one injected fault not counted here. Every other kind may spoil or drop a reply
// after the gateway acted on the request.
bool Sequence::LossyFaultsPending() const {
    const sim::FaultPlan& plan = target_->faults();
    for (const sim::Fault fault :
         {sim::Fault::Silence, sim::Fault::BadChecksum, sim::Fault::Truncated,
          sim::Fault::NoiseBefore, sim::Fault::TrailingBytes, sim::Fault::LateReply}) {
        if (plan.remaining(fault) > 0) {
            return true;
        }
    }
    return false;
}

// ---- the steps ----

Action Sequence::ChooseAction() {
    // Weights are indexed by Action's value, and a weight of 0 rules the action out. While
    // disconnected only Connect, Set and BatchDownload can come up; with no files, Connect wins 20
    // times in 25 and Set 5.
    const bool files = !savedFiles_.empty();
    std::array<double, kActionCount> weights{};
    auto weigh = [&](Action action, double weight) {
        weights[static_cast<std::size_t>(action)] = weight;
    };
    if (connected_) {
        weigh(Action::ApplyPage, 24);
        // Applying an opened file is possible only while the context says a file was loaded during
        // this connection.
        weigh(Action::ApplyOpenedFile, gui_.context.fileLoadedWhileConnected ? 10 : 0);
        weigh(Action::Set, 4);
        weigh(Action::OpenFile, files ? 5 : 0);
        weigh(Action::SaveFile, 8);
        weigh(Action::BatchDownload, files ? 3 : 0);
        weigh(Action::DownloadIntoConnected, files ? 3 : 0);
        weigh(Action::DownloadDifferences, files ? 5 : 0);
        weigh(Action::FindInstrument, 2);
        weigh(Action::LoopTest, 6);
        weigh(Action::LeaveLoopTest, 4);
        weigh(Action::PvZero, 4);
        weigh(Action::Disconnect, 5);
        weigh(Action::Wait, 6);
    } else {
        weigh(Action::Connect, 20);
        weigh(Action::Set, 5);
        weigh(Action::BatchDownload, files || fileInBlocks_ ? 6 : 0);
    }
    return static_cast<Action>(
        std::discrete_distribution<std::size_t>(weights.begin(), weights.end())(rng_));
}

std::string Sequence::RunAction(Action action) {
    switch (action) {
        case Action::Connect:
            return Connect();
        case Action::ApplyPage:
            return ApplyPage();
        case Action::ApplyOpenedFile:
            return ApplyOpenedFile();
        case Action::Set:
            return SetFromCommandLine();
        case Action::OpenFile:
            return OpenFileWhileConnected();
        case Action::SaveFile:
            return SaveFile();
        case Action::BatchDownload:
            return BatchDownload();
        case Action::DownloadIntoConnected:
            return DownloadIntoConnected();
        case Action::DownloadDifferences:
            return DownloadDifferencesOfFile();
        case Action::FindInstrument:
            return FindInstrument();
        case Action::LoopTest: {
            // 15% of loop tests ask for one of three currents outside 4 to 20 mA. The rest draw a
            // whole number of microamperes in between; for example, 12345 gives 12.345 mA.
            const float current = Chance(0.15) ? Pick(std::array{3.5f, 21.5f, 25.0f})
                                               : static_cast<float>(Between(4000, 20000)) / 1000;
            return LoopTest(current);
        }
        case Action::LeaveLoopTest:
            return LoopTest(0.0f);
        case Action::PvZero:
            return PvZero();
        case Action::Disconnect:
            return Disconnect();
        case Action::Wait:
            return LetTimePass();
    }
    // Reached only for a value outside the enumeration.
    return {};
}

std::string Sequence::Connect() {
    // This is the target's address as it is now, which an earlier step may have moved.
    const int address = target_->state().pollAddress;
    std::string text = "connect at " + std::to_string(address);
    Identify(gui_, address);
    if (gui_.shared.currentPollAddress() < 0) {
        return text + ": nobody answered";
    }
    gui_.shared.MarkWorkerStarting();
    // The worker's steps run on this thread between the technician's: there
    // is no thread for a pause to wait for.
    gui_.shared.workerRunning.store(0);
    worker_.emplace(gui_.context, link_, ShortSleep);
    // The journal is cleared so that the last log line is the start-up's own, which CheckStartUp
    // compares with the blocks.
    gui_.window.ClearJournal();
    worker_->StartUp();
    const std::vector<std::string> log = gui_.window.LogLines();
    step_.startUp = true;
    step_.startUpLastLine = log.empty() ? std::string() : log.back();
    connected_ = true;
    // A fresh read sees the current write protection, so an earlier toggle no longer excuses a
    // difference. A file in the blocks and pending entries from before no longer apply.
    protectToggled_ = false;
    fileInBlocks_.reset();
    pending_.clear();
    return text + ": " + step_.startUpLastLine;
}

std::string Sequence::Disconnect() {
    std::string text = "disconnect";
    SharedState& shared = gui_.shared;
    // As the disconnect offers it: a loop current this session fixed goes
    // back to normal unless the technician says no.
    if (shared.sessionFixedCurrent.load() != 0.0f && shared.LoopCurrentFixed()) {
        if (Chance(0.15)) {
            step_.fixedMayStay = true;
            fixedLeftByUser_ = true;
            text += " keeping the loop current fixed";
        } else {
            // The release is recorded as a current of 0, so CheckRestOfGateway accepts the loop
            // current going back to normal.
            const CommStatus status = SetLoopCurrent(gui_.context, 0.0f);
            step_.fixedCurrents.push_back(0.0f);
            // A leave that failed is shown: the technician knows.
            step_.fixedMayStay = status != STATUS_SUCCESS;
            fixedLeftByUser_ = fixedLeftByUser_ || step_.fixedMayStay;
            text += " leaving the loop test (" + std::to_string(status) + ")";
        }
    }
    // The worker is told to stop and marked finished before it is destroyed, and the engine is
    // reset after. KeepLoadedFile runs last, as the disconnect would do it.
    shared.stopRequested.store(1);
    shared.MarkWorkerFinished();
    worker_.reset();
    gui_.engine.ResetEngine(true);
    KeepLoadedFile();
    connected_ = false;
    step_.endsConnection = true;
    return text;
}

// A file opened while connected becomes what the blocks hold once the device
// is let go, as the disconnect makes it.
void Sequence::KeepLoadedFile() {
    if (!kvx::KeepLoadedFile(gui_.context)) {
        return;
    }
    fileInBlocks_ = openedFile_;
    openedFile_.reset();
}

int Sequence::ListedDeviceVariables() const {
    // The count from the gateway block is clamped to 1 .. kDeviceVariableCount. This way
    // ApplyPage's Between(0, n - 1) always has a range, even for a count of 0.
    const std::uint64_t count = gui_.blocks.gateway.readUnsigned(gateway_offset::kValidDvNum, 1);
    return static_cast<int>(std::clamp<std::uint64_t>(count, 1, kDeviceVariableCount));
}

// The gateway page's choice of a device variable: its unit lists for its
// class, then its values, read from the device or from the opened file.
void Sequence::ShowDeviceVariable(int n, bool fromFile) {
    // The unit lists are refilled first, so the list controls hold the unit items for the
    // variable's class before any value is shown on them.
    RefillList(gui_.context, DeviceVariableRow(n, "unit"));
    RefillList(gui_.context, DeviceVariableRow(n, "default_unit"));
    const std::int32_t group = kGroupDeviceVariable0 + n;
    if (fromFile) {
        ShowStoredAsPending(gui_.context, group);
        return;
    }
    ShowGroupFromBlocks(gui_.context, group);
    // A read is requested and one worker cycle run, so the page then shows the device's current
    // values in place of the blocks' older ones.
    gui_.shared.RequestRead(group);
    worker_->RunCycle();
}

std::vector<Entry> Sequence::EnterOnPage(const std::vector<std::int32_t>& groups, int count) {
    std::vector<std::size_t> rows;
    // Candidates are the writable rows with a control on one of the groups' pages; a shuffle then
    // keeps at most count of them.
    for (const std::size_t row : rows_) {
        const ParamBinding& binding = ParamTable[row];
        if (IsWritableRow(row) && binding.ctrlId != 0 &&
            std::find(groups.begin(), groups.end(), binding.group) != groups.end()) {
            rows.push_back(row);
        }
    }
    std::shuffle(rows.begin(), rows.end(), rng_);
    rows.resize(std::min(rows.size(), static_cast<std::size_t>(count)));
    std::vector<Entry> entries;
    for (const std::size_t row : rows) {
        const ParamBinding& binding = ParamTable[row];
        const PageId page = PageOfGroup(binding.group);
        const int control = static_cast<int>(binding.ctrlId);
        if (binding.ctrlKind != CtrlKind::List) {
            Entry entry = Typed(row);
            // A field left empty for a parameter never read is nothing typed:
            // the page shows no value of it to keep or to change.
            entry.change = ChangesTheToolsValue(entry) &&
                           !(entry.text.empty() && gui_.values[row].lastReadTick == 0);
            gui_.window.TypeText(page, control, entry.text);
            // An entry replaces any earlier one for the same row. A typed entry is kept even when
            // meant is empty, so that ApplyGroups can flag a tool that claims to have written it.
            pending_[row] = entry;
            entries.push_back(std::move(entry));
            continue;
        }
        const std::optional<ControlState> list = gui_.window.Control(page, control);
        if (!list || list->items.empty()) {
            continue;
        }
        // Any item may be chosen, including the one already selected; ChangesTheToolsValue then
        // marks that choice as no change.
        const std::size_t index = Index(list->items.size());
        // An empty item reads as no selection at all: the page never writes it.
        if (list->items[index].empty()) {
            continue;
        }
        Entry entry = Chosen(row, list->items[index]);
        // The item standing for a code the tables lack is no value to choose.
        if (!entry.meant) {
            continue;
        }
        entry.change = ChangesTheToolsValue(entry);
        gui_.window.SelectItem(page, control, static_cast<int>(index));
        pending_[row] = entry;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The entries a page's groups still show; those the page shows no more
// (read, written, or another device variable's) are forgotten.
std::vector<Entry> Sequence::PendingOn(const std::vector<std::int32_t>& groups) {
    // Pruning covers all pages, not just these groups. An entry whose control no longer shows its
    // text, or now shows exactly the value held as read, is no longer pending.
    std::erase_if(pending_, [this](const auto& item) {
        const ParamBinding& binding = ParamTable[item.first];
        const std::string shown = gui_.ControlText(binding);
        return shown != item.second.text ||
               shown == FormatValue(binding, gui_.values[item.first].current);
    });
    std::vector<Entry> entries;
    for (const auto& [row, entry] : pending_) {
        if (std::find(groups.begin(), groups.end(), ParamTable[row].group) != groups.end()) {
            entries.push_back(entry);
        }
    }
    return entries;
}

// A value typed as the tool already holds it is no change to write: a unit
// changed beside it converts it on the device, as a unit write does. A number
// within a millionth of the one held is the same number to the tool.
bool Sequence::ChangesTheToolsValue(const Entry& entry) const {
    // An entry the tool must refuse always counts as a change, so an apply that reports nothing to
    // write has overlooked it.
    if (!entry.meant) {
        return true;
    }
    const ParamValue& held = gui_.values[entry.row].current;
    if (ParamTable[entry.row].type == kTypeFloat) {
        // Floats go through the tool's own change test. Everything else is compared in its held
        // form, so two texts or codes that are stored alike count as the same.
        return ValueChanged(ParamTable[entry.row], *entry.meant, held);
    }
    return ValueHeld(entry.row, *entry.meant, gui_.codec) != ValueHeld(entry.row, held, gui_.codec);
}

// The page's apply: its groups asked to be written, then the worker's cycle.
std::string Sequence::ApplyGroups(const std::vector<std::int32_t>& groups) {
    const std::vector<Entry> entries = PendingOn(groups);
    // The entries are allowed before the write requests go out, so any of them may reach the
    // gateway even if the apply fails part way.
    TakeTyped(entries);
    for (const std::int32_t group : groups) {
        gui_.shared.RequestWrite(group);
    }
    // The journal is cleared so the two log lines checked below can only come from this cycle.
    gui_.window.ClearJournal();
    worker_->RunCycle();
    if (Logged(gui_.window.LogLines(), kNothingToWriteText)) {
        for (const Entry& entry : entries) {
            if (entry.change) {
                Violation(ParamKey(entry.row) + ": the page shows '" + entry.text +
                          "', a change, yet its apply said there was nothing to write");
            }
        }
        return " -> nothing to write";
    }
    if (!Logged(gui_.window.LogLines(), kWrittenText)) {
        // Neither line was logged: some value may have been written, but nothing is claimed.
        return " -> not all written";
    }
    for (const Entry& entry : entries) {
        if (!entry.change) {
            continue;
        }
        if (!entry.meant) {
            Violation(ParamKey(entry.row) + ": the page shows '" + entry.text +
                      "', which cannot be written, yet its apply said every value was written");
            continue;
        }
        // Only a full success turns each change into a claim; CheckClaims then expects the gateway
        // to hold it.
        step_.claimed.emplace_back(entry.row, ValueHeld(entry.row, *entry.meant, gui_.codec));
    }
    return " -> written";
}

std::string Sequence::ApplyPage() {
    std::string text;
    std::vector<std::int32_t> groups;
    // Choices 0 and 1 are single-group pages. Choice 2 is the gateway page, which shows the
    // gateway settings together with one listed device variable, read afresh first.
    switch (Between(0, 2)) {
        case 0:
            groups = {kGroupDeviceInfo};
            text = "basic settings page:";
            break;
        case 1:
            groups = {kGroupPvConfig};
            text = "configuration page:";
            break;
        default: {
            const int n = Between(0, ListedDeviceVariables() - 1);
            ShowDeviceVariable(n, false);
            groups = {kGroupGatewaySettings, kGroupDeviceVariable0 + n};
            text = "gateway page, device variable " + std::to_string(n) + ":";
            break;
        }
    }
    // 1 to kMostEntries values are typed or chosen. Then the page's pending entries, these and any
    // left over from earlier steps, are applied together.
    const std::vector<Entry> entries = EnterOnPage(groups, Between(1, kMostEntries));
    return text + Describe(entries) + ApplyGroups(groups);
}

std::string Sequence::ApplyOpenedFile() {
    if (!openedFile_) {
        return "apply the opened file: none was opened";
    }
    // The gateway page lists the file's device variables.
    const auto listed = static_cast<int>(std::min<std::uint64_t>(
        openedFile_->blocks.gateway.readUnsigned(gateway_offset::kValidDvNum, 1),
        kDeviceVariableCount));
    std::string text;
    std::vector<std::int32_t> groups;
    switch (Between(0, listed > 0 ? 2 : 1)) {
        case 0:
            groups = {kGroupDeviceInfo};
            text = "basic settings page from the opened file:";
            break;
        case 1:
            groups = {kGroupPvConfig};
            text = "configuration page from the opened file:";
            break;
        default: {
            const int n = Between(0, listed - 1);
            ShowDeviceVariable(n, true);
            groups = {kGroupGatewaySettings, kGroupDeviceVariable0 + n};
            text = "gateway page from the opened file, device variable " + std::to_string(n) + ":";
            break;
        }
    }
    // For the gateway page this shows the gateway settings group; ShowDeviceVariable has already
    // shown the device variable's group from the file.
    ShowStoredAsPending(gui_.context, groups.front());
    // What the page shows of the file is what the technician opened it for.
    for (Entry& entry : FileEntries(*openedFile_)) {
        const ParamBinding& binding = ParamTable[entry.row];
        // Only entries of these pages whose control shows the file's text exactly become pending;
        // a value the page formats differently is not counted as opened.
        if (std::find(groups.begin(), groups.end(), binding.group) == groups.end() ||
            gui_.ControlText(binding) != entry.text) {
            continue;
        }
        // A list showing the file's code as an empty item shows no selection:
        // the page never writes it.
        if (binding.ctrlKind == CtrlKind::List && entry.text.empty()) {
            continue;
        }
        entry.change = ChangesTheToolsValue(entry);
        pending_[entry.row] = std::move(entry);
    }
    // 0 to 2 values may be typed over the file's values before the apply.
    const std::vector<Entry> typed = EnterOnPage(groups, Between(0, 2));
    return text + Describe(typed) + ApplyGroups(groups);
}

std::string Sequence::SetFromCommandLine() {
    std::string text;
    // The command-line tool runs as a second copy with its own window, state and blocks on the
    // same wire, and the GUI's connection is ended first.
    if (connected_) {
        text = Disconnect() + "; ";
    }
    text += "kvxctl set";
    ToolInstance cli(link_);
    Identify(cli, target_->state().pollAddress);
    if (cli.shared.currentPollAddress() < 0) {
        return text + ": nobody answered";
    }
    cli.shared.MarkWorkerStarting();
    cli.shared.workerRunning.store(0);
    // The worker's start-up runs once on this thread before the plan, and no cycles follow it.
    CommWorker(cli.context, link_, ShortSleep).StartUp();

    std::vector<std::size_t> rows;
    std::copy_if(rows_.begin(), rows_.end(), std::back_inserter(rows), IsWritableRow);
    std::shuffle(rows.begin(), rows.end(), rng_);
    rows.resize(static_cast<std::size_t>(Between(1, kMostEntries)));
    std::vector<Entry> entries;
    WritePlan plan(cli.context);
    for (const std::size_t row : rows) {
        // Each row's text goes into the plan exactly as typed; the plan decides what it can write.
        entries.push_back(Typed(row));
        plan.Add(row, entries.back().text);
    }
    // The plan sends each command where its first value stands: a range
    // before a unit is converted by the unit's write. A value refused as
    // typed sends nothing.
    auto firstOf = [&](auto isRow) {
        // Returns the index of the first entry that has a valid value and is accepted by isRow, or
        // entries.size() when there is none.
        return std::find_if(entries.begin(), entries.end(),
                            [&](const Entry& e) { return e.meant && isRow(e.row); }) -
               entries.begin();
    };
    const auto range =
        firstOf([&](std::size_t row) { return row == upperRow_ || row == lowerRow_; });
    // The unit that converts the range is the PV's, its device variable's;
    // a PV mapped anew in the same call may take any variable's.
    const bool remapsPv = firstOf([&](std::size_t row) { return row == pvVariableRow_; }) <
                          static_cast<std::ptrdiff_t>(entries.size());
    const auto unit = firstOf([&](std::size_t row) {
        const std::optional<int> n = DeviceVariableOf(row);
        return row == pvUnitRow_ || (n && row == DeviceVariableRow(*n, "unit") &&
                                     (remapsPv || *n == PvVariable(before_)));
    });
    // True only when a range entry comes before a unit entry that converts it. For example,
    // entries [pv.upper, pv.unit, tag] give range 0 < unit 1 < 3. AllowedFor then also lets the
    // written range values through the unit conversion.
    step_.rangeMayFollowUnit = range < unit && unit < static_cast<std::ptrdiff_t>(entries.size());
    WritePlanOptions options;
    // The plan does not write onto controls, because kvxctl has no page to show values on.
    options.showOnControls = false;
    const WritePlanResult result = plan.Execute(options);
    TakeResult(entries, result);
    // kvxctl prints the blocks' values of the rows it set.
    for (const WrittenParameter& parameter : result.parameters) {
        // Only confirmed rows are printed, each as the blocks hold it after the plan. CheckClaims
        // expects the gateway to hold exactly that text, with no float tolerance.
        if (parameter.verdict != WriteVerdict::Confirmed) {
            continue;
        }
        if (const std::optional<ParamValue> value =
                ValueFromBlock(ParamTable[parameter.row], cli.blocks, cli.codec)) {
            step_.printed.emplace_back(parameter.row, ValueHeld(parameter.row, *value, cli.codec));
        }
    }
    // cli's destructor detaches its window when the function returns.
    cli.shared.MarkWorkerFinished();
    return text + Describe(entries) + " ->" + Summary(result);
}

// A saved file, now and then spoiled the way a file from elsewhere may be.
std::string Sequence::FileToOpen(std::string& text) {
    const std::string& saved = Pick(savedFiles_);
    text += " " + saved.substr(saved.rfind('/') + 1);
    // Seven times in ten the saved file is opened as it is. Otherwise a copy is spoiled in one of
    // 13 ways and stored under a new path.
    if (!Chance(0.3)) {
        return saved;
    }
    std::vector<std::uint8_t> bytes = *files_.Find(saved);
    auto hart = [&](std::size_t offset) -> std::uint8_t& {
        return bytes[kConfigHartOffset + offset];
    };
    auto gateway = [&](std::size_t offset) -> std::uint8_t& {
        return bytes[kConfigGatewayOffset + offset];
    };
    // Writes value into four hart-block bytes, lowest byte first.
    auto put32 = [&](std::size_t offset, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            hart(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    const char* spoiled = "";
    switch (Between(0, 12)) {
        case 0:
            hart(hart_offset::kDay) = 31;
            hart(hart_offset::kMonth) = 2;
            spoiled = "31 February";
            break;
        case 1:
            put32(hart_offset::kPvDamping, 0x7FC00000);
            spoiled = "damping NaN";
            break;
        case 2:
            gateway(gateway_offset::kBaudrate) = 77;
            spoiled = "baud code 77";
            break;
        case 3:
            std::fill_n(&hart(hart_offset::kTag), 9, 'A');
            spoiled = "tag without its end";
            break;
        case 4:
            // Six bytes are copied: the five letters and their ending zero.
            std::copy_n("AB~CD", 6, &hart(hart_offset::kTag));
            spoiled = "tag AB~CD";
            break;
        case 5:
            gateway(gateway_offset::kValidDvNum) = Chance(0.5) ? 0 : 9;
            spoiled = "device variable count out of range";
            break;
        case 6:
            std::fill_n(&hart(hart_offset::kLongTag), 33, 'B');
            spoiled = "long tag without its end";
            break;
        case 7:
            gateway(gateway_offset::Class(0)) = 5;
            spoiled = "class code 5";
            break;
        case 8:
            bytes[0] = 'X';
            spoiled = "foreign signature";
            break;
        case 9:
            bytes.resize(300);
            spoiled = "cut at 300 bytes";
            break;
        case 10:
            // Here the year is written as two bytes, low byte first.
            hart(hart_offset::kYear) = 2300 & 0xFF;
            hart(hart_offset::kYear + 1) = 2300 >> 8;
            spoiled = "year 2300";
            break;
        case 11:
            put32(hart_offset::kPvUpper, 0x7F800000);
            spoiled = "upper range infinite";
            break;
        default:
            // A different poll address leaves the file whole; whether it opens is decided by
            // ContentOf, as in every other case.
            hart(hart_offset::kPollAddress) = static_cast<std::uint8_t>(Between(0, 15));
            spoiled = "another poll address";
            break;
    }
    const std::string path = "/oracle/spoiled-" + std::to_string(++fileCount_) + ".qcf";
    // The spoiled file's rows: those read, and the device variables it counts.
    std::vector<std::size_t> rows = rowsOfFile_[saved];
    // The count is read after the spoil, so a count set to 0 or 9 decides which device-variable
    // rows the spoiled file holds; 9 is capped at kDeviceVariableCount.
    const auto count =
        std::min<std::uint64_t>(gateway(gateway_offset::kValidDvNum), kDeviceVariableCount);
    for (const std::size_t row : rows_) {
        const std::optional<int> variable = DeviceVariableOf(row);
        if (variable && static_cast<std::uint64_t>(*variable) < count &&
            std::find(rows.begin(), rows.end(), row) == rows.end()) {
            rows.push_back(row);
        }
    }
    files_.Put(path, std::move(bytes));
    rowsOfFile_[path] = std::move(rows);
    text += std::string(" (") + spoiled + ")";
    return path;
}

std::string Sequence::OpenFileWhileConnected() {
    std::string text = "open";
    const std::string path = FileToOpen(text);
    ScriptedPrompts prompts;
    ConfigFiles files(gui_.context, prompts, files_);
    const bool loaded = files.ReadConfigFile(path);
    const std::optional<FileContent> file = ContentOf(path);
    // The tool must open the file exactly when BlocksOfFile takes it as a whole configuration.
    if (loaded != file.has_value()) {
        Violation(path + (loaded ? ": a file that is no configuration was opened"
                                 : ": a whole configuration file was refused"));
    }
    if (loaded) {
        openedFile_ = file;
        if (!gui_.context.fileLoadedWhileConnected) {
            Violation(path + ": opened while connected, but not kept apart as changes to apply");
        }
    }
    return text + (loaded ? " -> opened" : " -> refused");
}

std::string Sequence::SaveFile() {
    const std::string path = "/oracle/saved-" + std::to_string(++fileCount_) + ".qcf";
    ScriptedPrompts prompts;
    prompts.AnswerSaveFileName(path);
    ConfigFiles files(gui_.context, prompts, files_);
    // Completeness is taken before the save, because a save must write a file exactly when the
    // read was complete.
    const bool complete = BlocksComplete(gui_.blocks);
    const bool saved = files.SaveConfiguration();
    const std::vector<std::uint8_t>* bytes = files_.Find(path);
    if (saved != complete || (bytes != nullptr) != saved) {
        Violation(path + ": the read was " + (complete ? "complete" : "incomplete") +
                  ", yet the save " + (saved ? "wrote a file" : "wrote none"));
    }
    if (saved && bytes != nullptr) {
        // The file as it lies on the disk; CheckSavedFile compares it with the gateway after the
        // step.
        step_.savedFile = BlocksOfFile(*bytes);
        // What was read, and every device variable the file counts as valid.
        const auto count = static_cast<int>(std::min<std::uint64_t>(
            step_.savedFile->gateway.readUnsigned(gateway_offset::kValidDvNum, 1),
            kDeviceVariableCount));
        for (const std::size_t row : rows_) {
            const std::optional<int> variable = DeviceVariableOf(row);
            if (gui_.values[row].lastReadTick != 0 || (variable && *variable < count)) {
                step_.savedRows.push_back(row);
            }
        }
        rowsOfFile_[path] = step_.savedRows;
        savedFiles_.push_back(path);
    }
    return "save " + path.substr(path.rfind('/') + 1) + (saved ? " -> saved" : " -> refused");
}

std::string Sequence::BatchDownload() {
    std::string text;
    if (connected_) {
        text = Disconnect() + "; ";
    }
    text += "batch download";
    // A new file is read when the blocks hold none, or three times in ten even when they do; a
    // refused file ends the step.
    if (!fileInBlocks_ || (!savedFiles_.empty() && Chance(0.3))) {
        if (savedFiles_.empty()) {
            return text + ": no file";
        }
        const std::string path = FileToOpen(text);
        ScriptedPrompts prompts;
        ConfigFiles files(gui_.context, prompts, files_);
        const bool loaded = files.ReadConfigFile(path);
        const std::optional<FileContent> file = ContentOf(path);
        if (loaded != file.has_value()) {
            Violation(path + (loaded ? ": a file that is no configuration was opened"
                                     : ": a whole configuration file was refused"));
        }
        if (!loaded) {
            return text + " -> file refused";
        }
        fileInBlocks_ = file;
    }
    const int address = target_->state().pollAddress;
    Identify(gui_, address);
    if (gui_.shared.currentPollAddress() < 0) {
        return text + ": nobody answered";
    }
    const FileContent& file = *fileInBlocks_;
    const auto fileAddress = file.blocks.hart.readUnsigned(hart_offset::kPollAddress, 1);
    DownloadOptions options;
    // The poll address is moved whenever the file's equals the gateway's current one, otherwise
    // half the time. When it is not moved, the poll address row is left out of what the download
    // is judged against.
    options.movePollAddress = fileAddress == static_cast<std::uint64_t>(address) || Chance(0.5);
    gui_.shared.MarkWorkerStarting();
    gui_.window.ClearJournal();
    const WritePlanResult result = DownloadThread(gui_.context, options);
    std::vector<Entry> entries = FileEntries(file);
    if (!options.movePollAddress) {
        std::erase_if(entries, [&](const Entry& e) { return e.row == pollAddressRow_; });
    }
    TakeResult(entries, result);
    // The final log line must report full success exactly when every parameter was confirmed.
    if (Logged(gui_.window.LogLines(), kDownloadDoneText) != result.AllConfirmed()) {
        Violation("the download's last words and its result disagree");
    }
    return text + (options.movePollAddress ? " (moving)" : "") + " ->" + Summary(result);
}

// A saved file's blocks as the tool reads them to be `use`d ("compared"):
// exactly when the file on the disk is a whole configuration.
std::optional<StorageBlocks> Sequence::ReadFileBlocks(const std::string& path,
                                                      std::string_view use) {
    ScriptedPrompts prompts;
    ConfigFiles files(gui_.context, prompts, files_);
    StorageBlocks blocks;
    // The file is read into local blocks, so the tool's own blocks are left alone.
    const bool read = files.ReadConfigBlocks(path, blocks);
    if (read != ContentOf(path).has_value()) {
        Violation(path + (read ? ": a file that is no configuration was " + std::string(use)
                               : std::string(": a whole configuration file was refused")));
    }
    if (!read) {
        return std::nullopt;
    }
    return blocks;
}

// "下载到当前设备…": a saved file into the connected gateway, with the values
// of the gateway's own as the dialog offers them: its own poll address, and
// at times a tag typed for it.
std::string Sequence::DownloadIntoConnected() {
    std::string text = "download into the connected gateway";
    const std::string path = FileToOpen(text);
    if (!ReadFileBlocks(path, "downloaded")) {
        return text + " -> refused";
    }
    std::optional<FileContent> file = ContentOf(path);
    // The dialog always supplies the gateway's own poll address, so this download keeps the
    // address where it is.
    std::vector<TypedValue> typed = {
        {pollAddressRow_, std::to_string(target_->state().pollAddress)}};
    std::optional<Entry> tag;
    if (Chance(0.5)) {
        tag = TypedPacked(tagRow_);
        typed.push_back({tagRow_, tag->text});
        text += " as tag '" + tag->text + "'";
    }
    // The typed values go into the blocks read from the file, not into the file on the disk. A
    // refusal names the row refused and ends the step.
    const std::optional<ValueRefusal> refusal = StoreTypedValues(typed, file->blocks, gui_.codec);
    // A tag entry without a meant value must be refused, and a valid tag must never be the row
    // refused.
    if (tag && !tag->meant && !refusal) {
        Violation("a tag that cannot be written was taken for the download");
    }
    if (tag && tag->meant && refusal && refusal->row == tagRow_) {
        Violation("a tag that fits was refused for the download");
    }
    if (refusal) {
        return text + " -> " + ParamKey(refusal->row) + " refused";
    }
    // A typed tag becomes one of the rows the download is judged by, even if the file never read
    // it.
    if (tag && std::find(file->rows.begin(), file->rows.end(), tagRow_) == file->rows.end()) {
        file->rows.push_back(tagRow_);
    }
    // Completeness is taken before the download. The gateway is held to equal the file only if the
    // tool's read was complete and every row was confirmed.
    const bool complete = BlocksComplete(gui_.blocks);
    DownloadRun run;
    const WritePlanResult result = kvx::DownloadToConnected(gui_.context, file->blocks, run);
    TakeResult(FileEntries(*file), result);
    if (complete && result.AllConfirmed()) {
        step_.downloadedFile = file;
    }
    return text + " ->" + Summary(result);
}

std::string Sequence::DownloadDifferencesOfFile() {
    std::string text = "compare with";
    const std::string path = FileToOpen(text);
    const std::optional<StorageBlocks> file = ReadFileBlocks(path, "compared");
    if (!file) {
        return text + " -> refused";
    }
    const std::optional<FileContent> onDisk = ContentOf(path);
    const bool complete = BlocksComplete(gui_.blocks);
    // The rows to write come from comparing the file's parameter list with the list built from the
    // tool's blocks.
    const std::vector<std::size_t> rows = RowsToDownload(CompareParameters(
        ListParameters(*file, gui_.codec), ListParameters(gui_.blocks, gui_.codec)));
    const WritePlanResult result = DownloadDifferences(gui_.context, *file, rows);
    // Verdicts are matched against the file as it lies on the disk, whose rows are the ones
    // recorded when it was saved.
    TakeResult(FileEntries(*onDisk), result);
    if (complete && result.AllConfirmed()) {
        step_.downloadedFile = onDisk;
    }
    return text + ", download the differences ->" + Summary(result);
}

// 查找仪表设置…: a few slave addresses without and with even parity, the
// settings found kept now and then, otherwise the gateway's own put back.
// Any candidate may reach the gateway while the search runs; what the finder
// says it confirmed must be so.
std::string Sequence::FindInstrument() {
    std::string text = "find the instrument";
    // Stays 0, since nothing in this step asks the search to stop.
    const std::atomic<std::uint32_t> stop{0};
    SettingsFinder finder(gui_.context, stop);
    if (!finder.ReadOriginal()) {
        return text + ": the settings were not read";
    }
    FinderRequest request;
    // The search covers slave addresses up to a last address of 1 to 3, with both listed parity
    // codes.
    request.lastAddress = static_cast<std::uint32_t>(Between(1, 3));
    request.parities = {0, 2};
    const FinderResult result = finder.Search(request);
    const std::array<std::size_t, kInstrumentLineRows> rows = InstrumentLineRows();
    // Each setting of a line with the value of its row, in the rows' order.
    const auto eachSetting = [&](const InstrumentLine& line, auto take) {
        const std::array<std::uint32_t, kInstrumentLineRows> settings = {
            line.address, line.baud, line.parity, line.stopBits};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ParamValue value;
            value.value = settings[i];
            take(rows[i], value);
        }
    };
    const auto claim = [&](const InstrumentLine& line) {
        eachSetting(line, [&](std::size_t row, const ParamValue& value) {
            step_.claimed.emplace_back(row, ValueHeld(row, value, gui_.codec));
        });
    };
    // Every candidate's settings are allowed before any claim is made, because any of them may
    // have been written during the search.
    for (const InstrumentLine& line : FinderCandidates(finder.original(), request)) {
        eachSetting(line, [&](std::size_t row, const ParamValue& value) { Allow(row, value); });
    }
    text += " -> " + std::string(FinderEndName(result.end));
    // The page then shows what the gateway holds, as the dialog leaves it.
    const auto showPage = [&] { ShowGroupFromBlocks(gui_.context, ParamTable[rows[0]].group); };
    // Half the time a found line is kept and claimed as written.
    if (result.found && Chance(0.5)) {
        claim(*result.found);
        showPage();
        return text + ", kept";
    }
    const WritePlanResult restored = finder.Restore();
    // The original settings are claimed only when the restore confirmed every row and the finder
    // reports nothing left changed.
    if (restored.AllConfirmed() && !finder.Changed()) {
        claim(finder.original());
    }
    showPage();
    return text + ", put back ->" + Summary(restored);
}

std::string Sequence::LoopTest(float milliamperes) {
    const CommStatus status = SetLoopCurrent(gui_.context, milliamperes);
    const bool done = status == STATUS_SUCCESS;
    // A current is allowed on the device whenever the request may have reached it: on success, on
    // a wire failure, or on a step with lossy faults.
    if (done || IsCommFailure(status) || step_.lossy) {
        step_.fixedCurrents.push_back(milliamperes);
    }
    // The comparison is exact: the session must hold the very value that was set.
    if (done && gui_.shared.sessionFixedCurrent.load() != milliamperes) {
        Violation("the loop current was fixed, but the session does not know it");
    }
    // A leave that failed is shown: the technician knows the loop may stay fixed.
    if (milliamperes == 0.0f) {
        fixedLeftByUser_ = !done;
    }
    char text[64];
    // Produces text such as "loop test 12.345 mA -> 0", or "leave the loop test 0.000 mA -> ..."
    // when leaving.
    std::snprintf(text, sizeof text, "%s %.3f mA -> %d",
                  milliamperes == 0.0f ? "leave the loop test" : "loop test",
                  static_cast<double>(milliamperes), static_cast<int>(status));
    // A success must leave the simulated output fixed at exactly the requested current.
    if (done && target_->state().analog.fixedMa != milliamperes) {
        Violation(std::string(text) + ": the loop current is not what was reported set");
    }
    return text;
}

std::string Sequence::PvZero() {
    const CommStatus status = SetPvZero(gui_.context);
    // A zero sent more than once: any of them may have been carried out, and
    // the answer taken may be a late one to an earlier attempt (a reply
    // cannot tell which of two identical requests it answers).
    const std::uint8_t command = static_cast<std::uint8_t>(PvZeroCommand(gui_.context));
    // Counts this step's requests that carry the zero command; records are cleared between steps,
    // so earlier requests do not count.
    const auto sent = std::count_if(link_.frames().begin(), link_.frames().end(),
                                    [command](const WireFrame& frame) {
                                        return frame.fromMaster && CommandOf(frame) == command;
                                    });
    step_.zeroMayMove =
        status == STATUS_SUCCESS || IsCommFailure(status) || step_.lossy || sent > 1;
    return "PV zero -> " + std::to_string(status);
}

std::string Sequence::LetTimePass() {
    // Waiting is offered only while connected, so worker_ exists here.
    const int cycles = Between(1, 3);
    for (int i = 0; i < cycles; ++i) {
        worker_->RunCycle();
    }
    return "wait " + std::to_string(cycles) + " cycles";
}

// ---- entries ----

Entry Sequence::Typed(std::size_t row) {
    const ParamBinding& binding = ParamTable[row];
    switch (binding.type) {
        case kTypeFloat:
            return TypedFloat(row);
        case kTypeUnsigned:
            return TypedNumber(row);
        case kTypePackedText:
            return TypedPacked(row);
        case kTypeText:
            return TypedLongTag(row);
        default:
            break;
    }
    // Other rows are list choices: an item of the row's table, or a text that no table holds. The
    // text is used 10% of the time, or always when the table lists nothing.
    const std::span<const std::string_view> items =
        EnumTextList(static_cast<std::int32_t>(binding.enumTable), kNoUnitClass);
    if (items.empty() || Chance(0.1)) {
        return Entry{row, "没有这一项", std::nullopt};
    }
    return Chosen(row, std::string(Pick(items)));
}

Entry Sequence::Chosen(std::size_t row, const std::string& item) const {
    Entry entry{row, item, std::nullopt};
    const std::int32_t code =
        EnumFromText(item, static_cast<std::int32_t>(ParamTable[row].enumTable));
    if (code >= 0) {
        entry.meant = ParamValue{static_cast<std::uint64_t>(code), {}};
    }
    return entry;
}

Entry Sequence::TypedFloat(std::size_t row) {
    // A fifth of the entries are texts no float field can take.
    if (Chance(0.2)) {
        return Entry{row, std::string(Pick(kBadNumbers)), std::nullopt};
    }
    const double number = Pick(kNumbers);
    char text[64];
    const char* formats[] = {"%g", "%.1f", "%.6f", " %g "};
    // The value meant is parsed back from the text as printed, so rounding counts: 3.14159 printed
    // with "%.1f" is "3.1" and means 3.1f. The " %g " format adds blanks on both sides.
    std::snprintf(text, sizeof text, Pick(formats), number);
    ParamValue value;
    value.setFloat(static_cast<float>(std::strtod(text, nullptr)));
    return Entry{row, text, value};
}

Entry Sequence::TypedNumber(std::size_t row) {
    std::uint64_t first = 0;
    // By default the range is everything the field's bytes can hold: 0 to 255 for one byte, 0 to
    // 65535 for two. The date parts narrow it.
    std::uint64_t last = (std::uint64_t{1} << (8 * ParamTable[row].len)) - 1;
    if (row == yearRow_) {
        first = kYearBase;
        last = kYearBase + 255;
    } else if (row == monthRow_) {
        first = 1;
        last = 12;
    } else if (row == dayRow_) {
        first = 1;
        last = 31;
    }
    if (Chance(0.2)) {
        // Each bad text lies outside the range or is no whole number. For a range that starts at
        // 0, the value below it becomes the empty text.
        const std::string bad[] = {std::to_string(last + 1),
                                   first > 0 ? std::to_string(first - 1) : "",
                                   "-1",
                                   "7a",
                                   "3.5",
                                   "1 2"};
        return Entry{row, Pick(bad), std::nullopt};
    }
    // Half the time an edge value is used, with 17 and 247 kept within range; otherwise any value
    // in range.
    const std::uint64_t near[] = {first, last, first + 1,
                                  std::clamp<std::uint64_t>(17, first, last),
                                  std::clamp<std::uint64_t>(247, first, last)};
    const std::uint64_t number =
        Chance(0.5) ? Pick(near) : std::uniform_int_distribution<std::uint64_t>(first, last)(rng_);
    Entry entry{row, std::to_string(number), ParamValue{number, {}}};
    if (!Fits(row, *entry.meant)) {
        entry.meant.reset();
    }
    return entry;
}

Entry Sequence::TypedPacked(std::size_t row) {
    // The capacity is len * 4 / 3 characters, so a 6-byte field holds 8.
    const int capacity = ParamTable[row].len * 4 / 3;
    const bool tooLong = Chance(0.1);
    std::string text;
    // A too-long entry exceeds the capacity by 1 to 3 characters; any other entry may also be
    // empty.
    for (int length = tooLong ? Between(capacity + 1, capacity + 3) : Between(0, capacity);
         length > 0; --length) {
        text.push_back(Pick(kPackable));
    }
    if (!tooLong && Chance(0.1)) {
        // Prefixing a character from outside the packable set keeps the text within length, so
        // only its character set makes it invalid.
        text = std::string(Pick(kUnpackable)) + text.substr(0, text.size() / 2);
    }
    Entry entry{row, text, ParamValue{0, text}};
    if (!Fits(row, *entry.meant)) {
        entry.meant.reset();
    }
    return entry;
}

Entry Sequence::TypedLongTag(std::size_t row) {
    const auto budget =
        static_cast<std::size_t>(Chance(0.1) ? 40 : Between(0, ParamTable[row].len));
    std::string text;
    // Pieces are added while the encoded text is at least 2 bytes short of the budget, so the last
    // piece may carry it past. For example, at 9 bytes with a budget of 11, "PT-" makes 12. Fits
    // then decides.
    while (gui_.codec.toAnsi(text).size() + 2 <= budget) {
        text += Pick(kTagPieces);
    }
    if (Chance(0.1)) {
        text += kNotInCodePage;
    }
    Entry entry{row, text, ParamValue{0, text}};
    if (!Fits(row, *entry.meant)) {
        entry.meant.reset();
    }
    return entry;
}

// Whether the value can travel whole in its field, by the field's own rules.
bool Sequence::Fits(std::size_t row, const ParamValue& value) const {
    const ParamBinding& binding = ParamTable[row];
    const auto len = static_cast<std::size_t>(binding.len);
    switch (binding.type) {
        case kTypeFloat:
            return std::isfinite(value.asFloat());
        case kTypeUnsigned:
        case kTypeEnum: {
            // Bits above the field's bytes must be zero. A field of 8 bytes or more skips this
            // test, because a shift by 64 would not be defined.
            if (len < 8 && (value.value >> (8 * len)) != 0) {
                return false;
            }
            if (row == yearRow_) {
                return value.value >= kYearBase && value.value <= kYearBase + 255;
            }
            if (row == monthRow_) {
                return value.value >= 1 && value.value <= 12;
            }
            if (row == dayRow_) {
                return value.value >= 1 && value.value <= 31;
            }
            return true;
        }
        case kTypePackedText:
            return value.text.size() <= len * 4 / 3 &&
                   std::all_of(value.text.begin(), value.text.end(), [](char c) {
                       // The range 0x20 to 0x5F covers the blank, digits, upper case and
                       // punctuation; lower-case letters are accepted as well.
                       return (c >= 0x20 && c <= 0x5F) || (c >= 'a' && c <= 'z');
                   });
        case kTypeText: {
            const std::string ansi = gui_.codec.toAnsi(value.text);
            // A text that is too long once encoded, or that is changed by the round trip through
            // the code page, cannot travel whole.
            return ansi.size() <= len && gui_.codec.fromAnsi(ansi) == value.text;
        }
        default:
            return false;
    }
}

std::optional<FileContent> Sequence::ContentOf(const std::string& path) const {
    // Only called with paths made by SaveFile or FileToOpen, which record rows for each; at()
    // throws for any other path.
    std::optional<StorageBlocks> blocks = BlocksOfFile(*files_.Find(path));
    if (!blocks) {
        return std::nullopt;
    }
    return FileContent{*blocks, rowsOfFile_.at(path)};
}

// A file's writable values as the technician means them: those it holds as
// read from a gateway.
std::vector<Entry> Sequence::FileEntries(const FileContent& file) const {
    std::vector<Entry> entries;
    for (const std::size_t row : file.rows) {
        // Only writable rows are taken, since a file's read-only values are never written.
        if (!IsWritableRow(row)) {
            continue;
        }
        const ParamBinding& binding = ParamTable[row];
        std::optional<ParamValue> value = ValueFromBlock(binding, file.blocks, gui_.codec);
        if (!value) {
            continue;
        }
        // A text is what its field holds up to its end: one that fills the
        // field without its ending zero is longer than the field allows.
        if (binding.type == kTypeText || binding.type == kTypePackedText) {
            const std::span<const std::uint8_t> field = file.blocks.bytesOf(binding.storage);
            const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
            value->text = gui_.codec.fromAnsi(std::string(field.begin(), end));
        }
        // The text is the value formatted as the page shows it. It is kept even when Fits rejects
        // the value, so that a confirmation of it gets flagged.
        Entry entry{row, FormatValue(binding, *value), value};
        if (!Fits(row, *value)) {
            entry.meant.reset();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string Sequence::Describe(const std::vector<Entry>& entries) const {
    std::string text;
    for (const Entry& entry : entries) {
        text += " " + ParamKey(entry.row) + "='" + entry.text + "'";
    }
    return text;
}

// ---- what a step asked for ----

bool Sequence::AddressTaken(std::uint64_t address) const {
    return bystander_ != nullptr && bystander_->state().pollAddress == address;
}

bool Sequence::IsDatePart(std::size_t row) const {
    return row == yearRow_ || row == monthRow_ || row == dayRow_;
}

void Sequence::Allow(std::size_t row, const ParamValue& value) {
    // A poll address another device answers at is never the device's to take.
    if (row == pollAddressRow_ && AddressTaken(value.value)) {
        return;
    }
    step_.values[row].push_back(value);
}

// The date the parts make with the others the gateway holds, when it exists.
void Sequence::AllowDate(const std::vector<Entry>& parts) {
    if (parts.empty()) {
        return;
    }
    // The date starts from the gateway's date before the step, so a part left unchanged keeps its
    // old value, and any invalid part allows no date at all. For example, from {15, 3, 124}, month
    // 2 and day 30 give {30, 2, 124}, which is no calendar date, so nothing is allowed.
    std::array<std::uint8_t, 3> wire = before_.config.date;
    for (const Entry& part : parts) {
        if (!part.meant) {
            return;
        }
        const std::uint64_t value = part.meant->value;
        if (part.row == yearRow_) {
            wire[2] = static_cast<std::uint8_t>(value - kYearBase);
        } else {
            wire[part.row == monthRow_ ? 1 : 0] = static_cast<std::uint8_t>(value);
        }
    }
    if (IsCalendarDate(wire)) {
        step_.dates.push_back(DateHeld(wire));
    }
}

void Sequence::TakeTyped(const std::vector<Entry>& entries) {
    std::vector<Entry> dateParts;
    for (const Entry& entry : entries) {
        // Date parts are gathered and judged together, because only the whole date is compared.
        if (IsDatePart(entry.row)) {
            dateParts.push_back(entry);
        } else if (entry.meant) {
            Allow(entry.row, *entry.meant);
        }
    }
    AllowDate(dateParts);
}

// The verdicts that let a value reach the gateway. A refusal after a lost
// reply may be the answer to a repeat of a command the gateway carried out.
bool Sequence::MayHaveReached(std::optional<WriteVerdict> verdict) const {
    if (!verdict) {
        // A row the result does not mention is treated as possibly sent.
        return true;
    }
    switch (*verdict) {
        case WriteVerdict::Invalid:
        case WriteVerdict::NotSent:
            return false;
        case WriteVerdict::Refused:
            // A refusal is normally proof that nothing changed. On a lossy step, though, it may
            // answer a repeat of a request already carried out.
            return step_.lossy;
        default:
            return true;
    }
}

void Sequence::TakeResult(const std::vector<Entry>& entries, const WritePlanResult& result) {
    std::vector<Entry> dateParts;
    for (const Entry& entry : entries) {
        const std::optional<WriteVerdict> verdict = VerdictOf(result, entry.row);
        // A confirmation is claimed first. Confirmed also passes MayHaveReached below, so its
        // value is allowed as well.
        if (verdict == WriteVerdict::Confirmed) {
            if (entry.meant) {
                step_.claimed.emplace_back(entry.row,
                                           ValueHeld(entry.row, *entry.meant, gui_.codec));
            } else {
                Violation(ParamKey(entry.row) + ": '" + entry.text +
                          "' cannot be written whole, yet the tool confirmed it");
            }
        }
        if (!MayHaveReached(verdict)) {
            continue;
        }
        if (IsDatePart(entry.row)) {
            dateParts.push_back(entry);
        } else if (entry.meant) {
            Allow(entry.row, *entry.meant);
        }
    }
    AllowDate(dateParts);
}

// ---- the invariants ----

void Sequence::CheckStep() {
    // CheckPicture is skipped once disconnected, because the tool's values then no longer follow
    // the gateway.
    const sim::DeviceState& after = target_->state();
    CheckGatewayChanges(after);
    CheckRestOfGateway(after);
    CheckClaims(after);
    CheckBystander();
    // Ending a connection must leave the loop current free, unless the technician chose otherwise
    // in this step or an earlier one.
    if (step_.endsConnection && after.analog.fixedMa != 0.0f && !step_.fixedMayStay &&
        !fixedLeftByUser_) {
        Violation("the connection ended with the loop current fixed at " +
                  std::to_string(after.analog.fixedMa) + " mA, and nobody chose that");
    }
    if (after.analog.fixedMa == 0.0f) {
        // Once the output is free again, the earlier choice no longer excuses anything.
        fixedLeftByUser_ = false;
    }
    if (connected_) {
        CheckPicture(after);
    }
    // Only a Connect that found the gateway leaves connected_ set, so the start-up check needs
    // both conditions.
    if (step_.startUp && connected_) {
        CheckStartUp(after);
    }
    if (step_.savedFile) {
        CheckSavedFile(after);
    }
    if (step_.downloadedFile) {
        CheckDownloadedFile(after);
    }
}

std::vector<float> Sequence::ConvertedBy(float value, int n, const sim::DeviceState& after,
                                         const std::vector<float>& extra) const {
    const std::uint8_t from = before_.config.units[static_cast<std::size_t>(n)];
    const std::uint8_t to = after.config.units[static_cast<std::size_t>(n)];
    // The candidates are the value itself, the extra values, the value converted from the
    // before-unit to the after-unit, and conversions through each unit asked for on the way. A
    // conversion that convertUnit cannot make leaves the number as it was. For example, with
    // before-unit A, after-unit C and B asked: x, A→C(x) and A→B→C(x).
    std::vector<float> values = {value};
    values.insert(values.end(), extra.begin(), extra.end());
    if (from == to) {
        return values;
    }
    // The units the step asked for on the way, each a conversion of its own.
    std::vector<std::uint8_t> via;
    for (const std::size_t row : {DeviceVariableRow(n, "unit"), pvUnitRow_}) {
        if (const auto asked = step_.values.find(row); asked != step_.values.end()) {
            for (const ParamValue& unit : asked->second) {
                via.push_back(static_cast<std::uint8_t>(unit.value));
            }
        }
    }
    std::vector<float> converted = values;
    for (const float x : values) {
        converted.push_back(sim::convertUnit(x, from, to).value_or(x));
        for (const std::uint8_t unit : via) {
            const float step = sim::convertUnit(x, from, unit).value_or(x);
            converted.push_back(sim::convertUnit(step, unit, to).value_or(step));
        }
    }
    return converted;
}

std::vector<Held> Sequence::AllowedFor(std::size_t row, const sim::DeviceState& after) const {
    std::vector<ParamValue> values;
    if (const auto asked = step_.values.find(row); asked != step_.values.end()) {
        values = asked->second;
    }
    const std::optional<int> variable = DeviceVariableOf(row);
    const int pvBefore = PvVariable(before_);
    const int pvAfter = PvVariable(after);
    // The PV's unit is its device variable's unit.
    if (variable && row == DeviceVariableRow(*variable, "unit") &&
        (*variable == pvBefore || *variable == pvAfter)) {
        // A variable that is the PV before or after the step may take a unit written through
        // pv.unit.
        if (const auto asked = step_.values.find(pvUnitRow_); asked != step_.values.end()) {
            values.insert(values.end(), asked->second.begin(), asked->second.end());
        }
    }
    // The range follows its variable's unit.
    if (row == upperRow_ || row == lowerRow_) {
        const float was = row == upperRow_ ? before_.config.upperRange : before_.config.lowerRange;
        std::vector<float> written;
        // Written range values become conversion candidates only when a range was written before a
        // unit that converts it.
        if (step_.rangeMayFollowUnit) {
            for (const ParamValue& value : values) {
                written.push_back(value.asFloat());
            }
        }
        std::vector<float> ranges = ConvertedBy(was, pvBefore, after, written);
        // A PV mapped to another variable in the step keeps its range through
        // the move: the old variable's unit may have converted it, and then
        // the new one's converts it again.
        if (pvAfter != pvBefore) {
            for (const float x : std::vector<float>(ranges)) {
                const std::vector<float> onward = ConvertedBy(x, pvAfter, after, {});
                ranges.insert(ranges.end(), onward.begin(), onward.end());
            }
            const std::vector<float> direct = ConvertedBy(was, pvAfter, after, written);
            ranges.insert(ranges.end(), direct.begin(), direct.end());
        }
        for (const float x : ranges) {
            ParamValue value;
            value.setFloat(x);
            values.push_back(value);
        }
    }
    std::vector<Held> helds;
    for (const ParamValue& value : values) {
        helds.push_back(ValueHeld(row, value, gui_.codec));
    }
    return helds;
}

void Sequence::CheckGatewayChanges(const sim::DeviceState& after) {
    for (const std::size_t row : rows_) {
        // The date is checked whole; the PV's unit is its variable's.
        if (IsDatePart(row) || row == pvUnitRow_) {
            continue;
        }
        // A row the device does not hold reads as the empty text on both sides.
        const Held was = DeviceHeld(row, before_).value_or("");
        const Held now = DeviceHeld(row, after).value_or("");
        if (was == now) {
            continue;
        }
        const std::vector<Held> allowed = AllowedFor(row, after);
        if (!Contains(allowed, now)) {
            Violation(ParamKey(row) + ": the gateway went from " + was + " to " + now +
                      ", which nobody asked for (asked: " + Joined(allowed) + ")");
        }
    }
    const Held was = DateHeld(before_.config.date);
    const Held now = DateHeld(after.config.date);
    if (was != now && !Contains(step_.dates, now)) {
        Violation("date: the gateway went from " + was + " to " + now +
                  ", which nobody asked for (asked: " + Joined(step_.dates) + ")");
    }
}

// Everything else the gateway keeps moves only as the step allows.
void Sequence::CheckRestOfGateway(const sim::DeviceState& after) {
    // The after-configuration is copied, and every field the tool writes is put back to its before
    // value, along with the settings indexes of the tool's rows. Whatever difference remains was
    // written without any parameter asking for it.
    const sim::DeviceState& before = before_;
    sim::Configuration config = after.config;
    const sim::Configuration& was = before.config;
    config.tag = was.tag;
    config.descriptor = was.descriptor;
    config.message = was.message;
    config.date = was.date;
    config.longTag = was.longTag;
    config.finalAssembly = was.finalAssembly;
    config.alarmSelect = was.alarmSelect;
    config.upperRange = was.upperRange;
    config.lowerRange = was.lowerRange;
    config.damping = was.damping;
    config.dynamicVariables = was.dynamicVariables;
    config.units = was.units;
    for (const std::uint8_t index : indexes_) {
        config.settings.setRaw(index, was.settings.raw(index));
    }
    if (!(config == was)) {
        std::string what;
        if (config.transferFunction != was.transferFunction) {
            what += " the transfer function";
        }
        // All 256 settings indexes are scanned, so each one that changed gets named.
        for (int index = 0; index < 256; ++index) {
            const auto i = static_cast<std::uint8_t>(index);
            if (config.settings.raw(i) != was.settings.raw(i)) {
                what += " gateway parameter " + std::to_string(index);
            }
        }
        Violation("the gateway's configuration changed where no parameter of the tool writes:" +
                  what);
    }
    if (!(after.factory == before.factory)) {
        Violation("the factory settings changed");
    }
    // before_ was taken after the wire's toggle, so any change here is the step's own.
    if (after.writeProtect != before.writeProtect) {
        Violation("the write protection changed");
    }
    const bool moved = after.pollAddress != before.pollAddress;
    // The loop current mode may change only as a side effect of moving the poll address on a
    // device whose HART revision is below 6.
    if (after.loopCurrentEnabled != before.loopCurrentEnabled &&
        !(moved && after.hartRevision < 6)) {
        Violation("the loop current mode changed from " +
                  std::to_string(before.loopCurrentEnabled) + " to " +
                  std::to_string(after.loopCurrentEnabled));
    }
    const float fixed = after.analog.fixedMa;
    // A fixed current is accepted only when it exactly equals one that the step recorded as
    // requested.
    if (fixed != before.analog.fixedMa &&
        std::find(step_.fixedCurrents.begin(), step_.fixedCurrents.end(), fixed) ==
            step_.fixedCurrents.end()) {
        Violation("the loop current became fixed at " + std::to_string(fixed) +
                  " mA, which nobody asked for");
    }
    if (after.analog.zeroTrimMa != before.analog.zeroTrimMa ||
        after.analog.gainTrim != before.analog.gainTrim ||
        after.analog.fineCalibrationMa != before.analog.fineCalibrationMa) {
        Violation("the output's trims changed");
    }
    if (after.fixedValue != before.fixedValue ||
        after.burstModeControl != before.burstModeControl) {
        Violation("a device variable was fixed or the burst mode changed");
    }
    for (int n = 0; n < kDeviceVariableCount; ++n) {
        const float now = after.zeroOffset[static_cast<std::size_t>(n)];
        const float then = before.zeroOffset[static_cast<std::size_t>(n)];
        // The PV's zero may move whenever a zero command may have acted; any other variable's zero
        // may only be converted along with its unit.
        if (now == then || (step_.zeroMayMove && n == PvVariable(before))) {
            continue;
        }
        const std::vector<float> allowed = ConvertedBy(then, n, after, {});
        if (std::find(allowed.begin(), allowed.end(), now) == allowed.end()) {
            Violation("the zero of device variable " + std::to_string(n) + " moved from " +
                      std::to_string(then) + " to " + std::to_string(now));
        }
    }
}

void Sequence::CheckClaims(const sim::DeviceState& after) {
    for (const auto& [row, held] : step_.claimed) {
        const Held now = DeviceHeld(row, after).value_or("");
        // Claims are compared within the float tolerance, while kvxctl's printed values must match
        // exactly.
        if (!SameValue(now, held)) {
            Violation(ParamKey(row) + ": reported written as " + held + ", the gateway holds " +
                      now);
        }
    }
    for (const auto& [row, held] : step_.printed) {
        const Held now = DeviceHeld(row, after).value_or("");
        if (now != held) {
            Violation(ParamKey(row) + ": kvxctl printed " + held + ", the gateway holds " + now);
        }
    }
}

void Sequence::CheckBystander() {
    if (bystander_ == nullptr) {
        return;
    }
    const sim::DeviceState& s = bystander_->state();
    // The bystander must keep its configuration, address and zero offsets, and must have no fixed
    // current.
    if (!(s.config == bystanderStart_.config) || s.pollAddress != bystanderStart_.pollAddress ||
        s.analog.fixedMa != 0.0f || s.zeroOffset != bystanderStart_.zeroOffset) {
        Violation("the other gateway on the loop (address " +
                  std::to_string(bystanderStart_.pollAddress) + ") was changed");
    }
}

// Every value the tool holds as read is the gateway's.
void Sequence::CheckPicture(const sim::DeviceState& after) {
    for (const std::size_t row : rows_) {
        // Only rows read at least once are checked. The write-protect row is skipped after a
        // toggle until the next read at Connect.
        if (gui_.values[row].lastReadTick == 0 || (row == writeProtectRow_ && protectToggled_)) {
            continue;
        }
        const Held device = DeviceHeld(row, after).value_or("");
        const Held held = ValueHeld(row, gui_.values[row].current, gui_.codec);
        if (held != device) {
            Violation(ParamKey(row) + ": the tool holds " + held + " as read, the gateway " +
                      device);
        }
        const std::optional<ParamValue> stored =
            ValueFromBlock(ParamTable[row], gui_.blocks, gui_.codec);
        // The blocks may have no value for a row; then only the held value is checked.
        if (stored && ValueHeld(row, *stored, gui_.codec) != device) {
            Violation(ParamKey(row) + ": the tool's blocks hold " +
                      ValueHeld(row, *stored, gui_.codec) + " as read, the gateway " + device);
        }
    }
}

// A read said complete brought every parameter; its last words say which.
void Sequence::CheckStartUp(const sim::DeviceState& after) {
    const bool complete = BlocksComplete(gui_.blocks);
    // The last start-up line must be the read-complete text exactly when both blocks say complete.
    if (complete != (step_.startUpLastLine == kReadCompleteText)) {
        Violation("the read's last words '" + step_.startUpLastLine + "' and its blocks (" +
                  (complete ? "complete" : "incomplete") + ") disagree");
    }
    if (!complete) {
        return;
    }
    // The device's own valid-variable count decides which device-variable rows a complete read
    // must have read.
    const auto count = static_cast<int>(after.config.settings.raw(sim::param::kValidVariables));
    for (const std::size_t row : rows_) {
        const std::optional<int> variable = DeviceVariableOf(row);
        if ((!variable || *variable < count) && gui_.values[row].lastReadTick == 0) {
            Violation("the read was reported complete, but " + ParamKey(row) + " was not read");
        }
    }
}

void Sequence::CheckSavedFile(const sim::DeviceState& after) {
    for (const std::size_t row : step_.savedRows) {
        // A toggle since Connect is excused here, just as in CheckPicture.
        if (row == writeProtectRow_ && protectToggled_) {
            continue;
        }
        const std::optional<ParamValue> value =
            ValueFromBlock(ParamTable[row], *step_.savedFile, gui_.codec);
        const Held device = DeviceHeld(row, after).value_or("");
        // A row the file cannot give a value for shows as "(nothing)", which no gateway value
        // equals.
        const Held saved = value ? ValueHeld(row, *value, gui_.codec) : Held("(nothing)");
        if (saved != device) {
            Violation(ParamKey(row) + ": the saved file holds " + saved + ", the gateway " +
                      device);
        }
    }
}

// Every difference written and confirmed: the gateway now is the file.
// A device variable beyond the file's valid count is no part of the
// configuration it carries (a value read before the count went down): the
// download writes only what the file counts as valid, as the batch one does.
void Sequence::CheckDownloadedFile(const sim::DeviceState& after) {
    const auto count =
        step_.downloadedFile->blocks.gateway.readUnsigned(gateway_offset::kValidDvNum, 1);
    for (const Entry& entry : FileEntries(*step_.downloadedFile)) {
        // Values the tool must refuse, and a poll address the bystander answers at, are not
        // expected on the gateway.
        if (!entry.meant || (entry.row == pollAddressRow_ && AddressTaken(entry.meant->value))) {
            continue;
        }
        const std::optional<int> variable = DeviceVariableOf(entry.row);
        if (variable && static_cast<std::uint64_t>(*variable) >= count) {
            continue;
        }
        Held device = DeviceHeld(entry.row, after).value_or("");
        Held file = ValueHeld(entry.row, *entry.meant, gui_.codec);
        // The comparison is of what the technician sees: a text's trailing
        // blanks are padding there.
        const std::int32_t type = ParamTable[entry.row].type;
        if (type == kTypeText || type == kTypePackedText) {
            device.erase(device.find_last_not_of(' ') + 1);
            file.erase(file.find_last_not_of(' ') + 1);
        }
        if (!SameValue(device, file)) {
            Violation(ParamKey(entry.row) +
                      ": every difference was reported written, yet the file holds " + file +
                      " and the gateway " + device);
        }
    }
}

}  // namespace

// Each call builds a fresh loop, devices and tool from the seed alone. It returns the steps taken
// and the violations of the step at which the run stopped.
SequenceOutcome RunSequence(std::uint64_t seed, std::ostream* trace) {
    return Sequence(seed, trace).Run();
}

}  // namespace kvx::test::oracle
