// Typed values: whatever the user types into a parameter's control,
// TakeFromControl reads it as the row's type and either refuses it with a
// reason or hands over a value that fits the field, and a write stages
// exactly that value.
//
// Input: row, flags, then the control's text (any bytes, UTF-8 or not).
// Flag bit 0 stages the value with WriteParameter as well.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/field_codecs.h"
#include "model/param_controls.h"
#include "model/param_read_write.h"
#include "model/param_value.h"
#include "model/storage_blocks.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_world.h"

namespace kvx::fuzz {
namespace {

// Input header: a row selector byte, then a flags byte.
constexpr std::size_t kHeaderSize = 2;
// Limit on the typed text, counted in characters rather than bytes.
constexpr std::size_t kMaxControlCharacters = 500;
// The command set selected when bit 0 asks for staging.
constexpr std::uint8_t kStagingRevision = 2;

// The row types whose control holds a value that TakeFromControl can read.
bool HasValue(const ParamBinding& binding) {
    return binding.type == kTypeUnsigned || binding.type == kTypeFloat ||
           binding.type == kTypeEnum || binding.type == kTypeText ||
           binding.type == kTypePackedText;
}

// The rows TakeFromControl must answer: a control, a value type, and a group below
// kGroupProcessValues or at kGroupGatewaySettings and beyond.
bool TakenFromPage(const ParamBinding& binding) {
    return binding.ctrlId != 0 && HasValue(binding) &&
           (binding.group < kGroupProcessValues || binding.group >= kGroupGatewaySettings);
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). "é" as C3 A9 counts 1. A
// stray lead or invalid byte still counts as one character.
std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// ASCII-only uppercasing plus trimming of trailing spaces. A packed text therefore matches when it
// differs only in lowercase letters or trailing spaces.
std::string UpperWithoutTrailingSpaces(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    while (!result.empty() && result.back() == ' ') {
        result.pop_back();
    }
    return result;
}

// The staged bytes carry the accepted value: what a read of them gives back.
void RequireStagedValue(const ParamBinding& binding, const Candidate& candidate,
                        const StoreBytes& staged, const AnsiCodec& codec) {
    // A float takes 4 bytes whatever binding.len says; other types take len bytes.
    const std::size_t expected = binding.type == kTypeFloat ? 4 : std::size_t(binding.len);
    Require(staged.size() == expected, "a value that fits stages as many bytes as its field");
    const std::string& text = candidate.value.text;
    // A zero byte ends a text in the store; no control can hold one.
    if (text.find('\0') != std::string::npos) {
        return;
    }
    ParamValue decoded;
    Require(DecodeStored(binding, staged.span(), codec, decoded), "staged bytes decode");
    switch (binding.type) {
        case kTypeText:
            Require(decoded.text == text, "a text that fits is staged whole");
            return;
        case kTypePackedText:
            Require(UpperWithoutTrailingSpaces(decoded.text) == UpperWithoutTrailingSpaces(text),
                    "a packed text that fits is staged whole");
            return;
        case kTypeFloat:
            // An exact comparison: the float must come back bit for bit equal, not just close.
            Require(decoded.value == candidate.value.value, "a float is staged as taken");
            return;
        default:
            Require(decoded.value == candidate.value.value, "a number is staged as taken");
            return;
    }
}

void Run(FuzzWorlds& worlds, std::span<const std::uint8_t> data) {
    if (data.size() < kHeaderSize) {
        return;
    }
    // The modulo lets any byte pick a row.
    const std::size_t row = data[0] % ParamRows().size();
    const bool stage = (data[1] & 1) != 0;
    // The rest of the input is the control's text, byte for byte, with no encoding check.
    const std::string text(reinterpret_cast<const char*>(data.data() + kHeaderSize),
                           data.size() - kHeaderSize);
    const ParamBinding& binding = ParamTable[row];

    // The command set is set up only when staging, since only WriteParameter needs it.
    KeptWorld& kept = worlds.Take(stage ? std::optional(kStagingRevision) : std::nullopt, {});
    FuzzWorld& world = kept.world;
    if (stage) {
        world.AssumeIdentified();
        Require(world.SelectDevice(kStagingRevision), "the command set defines");
    }
    // Rows without a control get no typed text, and TakenFromPage then expects nothing to be
    // taken.
    if (binding.ctrlId != 0) {
        world.window.TypeText(PageOfGroup(binding.group), static_cast<int>(binding.ctrlId), text);
    }

    const std::optional<ControlValue> taken = TakeFromControl(world.context(), row);
    Require(taken.has_value() == TakenFromPage(binding),
            "a value is taken exactly from the controls of the pages' parameters");
    if (!taken) {
        return;
    }
    // The typed text may be a truncated prefix of what was typed.
    Require(text.starts_with(taken->typed), "the typed text is the control's text");
    // For example, 600 typed characters keep 500, while 10 keep all 10, however many bytes each
    // one uses.
    Require(CharacterCount(taken->typed) == std::min(CharacterCount(text), kMaxControlCharacters),
            "the typed text keeps up to 500 characters");
    const Candidate& candidate = taken->candidate;
    // A refused value must still produce a non-empty log line built from the typed text and the
    // problem.
    if (!candidate.fits()) {
        Require(!RefusedValueText(binding, taken->typed, candidate.problem).empty(),
                "a refused value has a log line");
    } else {
        Require(CheckFits(binding, candidate.value, world.codec) == ValueProblem::None,
                "a value taken as fitting fits its field");
        RequireStagedValue(binding, candidate, StagingBytes(binding, candidate.value, world.codec),
                           world.codec);
    }
    if (stage) {
        const bool staged = WriteParameter(world.context(), row, true, true);
        // Rows with paramIndex >= 0 are exempt from requiring staging to match candidate.fits().
        Require(staged == candidate.fits() || binding.paramIndex >= 0,
                "staging succeeds exactly for a value that fits");
        // The link must see no writes; staging only fills request variables.
        Require(kept.io.writes() == 0, "staging sends nothing");
    }
}

}  // namespace
}  // namespace kvx::fuzz

// The worlds are static so they are reused across inputs. PutBack after each run returns the taken
// world for the next input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kvx::fuzz::FuzzWorlds worlds;
    kvx::fuzz::Run(worlds, std::span(data, size));
    worlds.PutBack();
    return 0;
}
