// The instrument map: its text format, the built-in map, how a map is laid
// into an instrument in its byte order, and what a file that makes no sense
// is refused with (the line and the reason).
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sim/instrument.h"
#include "sim/instrument_map.h"

namespace kvx::sim {
namespace {

// Parses text, reporting its line and reason if it fails, then lays it into a new ModbusSide in
// the given byte order.
ModbusSide placed(const std::string& text, std::uint8_t byteOrder = 0) {
    MapError error;
    std::optional<InstrumentMap> map = parseInstrumentMap(text, error);
    EXPECT_TRUE(map) << error.line << ": " << error.reason;
    InstrumentSetup setup;
    setup.settings.byteOrder = byteOrder;
    setup.map = map;
    ModbusSide side;
    placeInstrument(side, setup);
    return side;
}

// Registers from `address` as the instrument reads them out, or the exception.
std::vector<std::uint16_t> registers(const ModbusSide& side, ModbusTableId table,
                                     std::uint16_t address, std::size_t count,
                                     float valvePosition = 0) {
    // On an exception the result is empty, so a comparison fails plainly instead of matching zeros
    // left in the buffer.
    std::vector<std::uint16_t> words(count);
    const std::uint8_t exception =
        instrumentReadRegisters(side, table, address, count, words.data(), {0, valvePosition});
    EXPECT_EQ(exception, 0) << "at " << address;
    return exception == 0 ? words : std::vector<std::uint16_t>{};
}

constexpr auto kHolding = ModbusTableId::HoldingRegisters;
constexpr auto kInput = ModbusTableId::InputRegisters;

TEST(InstrumentMap, BuiltInMapIsTheTextItPrints) {
    MapError error;
    // The printed text must parse to exactly defaultInstrumentMap(), so printing it gives a
    // working file to start from.
    const auto map = parseInstrumentMap(kDefaultInstrumentMapText, error);
    ASSERT_TRUE(map) << error.line << ": " << error.reason;
    EXPECT_EQ(*map, defaultInstrumentMap());
}

// Six readings in holding and input registers alike, the range and a status
// word, a block to write, coils and inputs; gaps between them.
TEST(InstrumentMap, BuiltInMapHasItsBlocksAndGapsBetween) {
    ModbusSide side;
    placeInstrument(side, InstrumentSetup{});
    struct Block {
        ModbusTableId table;
        std::uint32_t first;
        std::uint32_t last;
    };
    // 12 + 4 + 1 + 100 + 12 = 129 registers. Summing the blocks and comparing with the table sizes
    // shows no register outside them.
    const Block kBlocks[] = {
        {kHolding, 0, 11},    {kHolding, 20, 23}, {kHolding, 30, 30},
        {kHolding, 100, 199}, {kInput, 0, 11},
    };
    std::size_t present = 0;
    for (const Block& b : kBlocks) {
        const auto& table = b.table == kInput ? side.image.inputRegisters : side.image.holding;
        EXPECT_TRUE(table.hasAll(b.first, b.last - b.first + 1)) << b.first;
        // The address after each block must be missing, which proves the gap. It is cast to 16
        // bits because the block ends are 32-bit.
        EXPECT_FALSE(table.has(static_cast<std::uint16_t>(b.last + 1))) << b.last + 1;
        present += b.last - b.first + 1;
    }
    EXPECT_EQ(side.image.holding.size() + side.image.inputRegisters.size(), present);
    EXPECT_TRUE(side.image.coils.hasAll(0, 128));
    EXPECT_EQ(side.image.coils.size(), 128u);
    EXPECT_TRUE(side.image.discreteInputs.hasAll(0, 32));
    EXPECT_EQ(side.image.discreteInputs.size(), 32u);
    // side.moving holds 12 entries for the built-in map.
    EXPECT_EQ(side.moving.size(), 12u);
    // Coils 0 and 2 on, inputs 0, 1, 5 and 7.
    bool bits[8] = {};
    ASSERT_EQ(instrumentReadBits(side, ModbusTableId::Coils, 0, 8, bits), 0);
    EXPECT_EQ(std::vector<bool>(bits, bits + 8),
              (std::vector<bool>{true, false, true, false, false, false, false, false}));
    ASSERT_EQ(instrumentReadBits(side, ModbusTableId::DiscreteInputs, 0, 8, bits), 0);
    EXPECT_EQ(std::vector<bool>(bits, bits + 8),
              (std::vector<bool>{true, true, false, false, false, true, false, true}));
}

// 32-bit values by hand: 0x11223344, -2 (0xFFFFFFFE), 1.5 (0x3FC00000).
struct OrderedWords {
    std::uint8_t order;
    std::vector<std::uint16_t> words;  // holding 4..9
};

// The 16-bit entries read the same in every order: 0x1234 at 0 and −2 = 0xFFFE at 1..3. Only the
// 32-bit words at 4..9 change.
TEST(InstrumentMap, EveryKindOfEntryInEachByteOrder) {
    const std::string text =
        "holding 0 u16 0x1234\n"
        "holding 1-3 s16 -2\n"
        "holding 4 u32 0x11223344\n"
        "holding 6 s32 -2\n"
        "holding 8 float 1.5\n"
        "input 0 u16 7\n"
        "coil 0-3 1\n"
        "coil 2 0\n"
        "discrete 5 1\n";
    // With 0x11223344 as bytes 11 22 33 44: order 1 reverses all four, order 2 swaps the bytes
    // within each word, and order 3 swaps the two words.
    const OrderedWords kOrders[] = {
        {0, {0x1122, 0x3344, 0xFFFF, 0xFFFE, 0x3FC0, 0x0000}},  // 0 1 2 3
        {1, {0x4433, 0x2211, 0xFEFF, 0xFFFF, 0x0000, 0xC03F}},  // 3 2 1 0
        {2, {0x2211, 0x4433, 0xFFFF, 0xFEFF, 0xC03F, 0x0000}},  // 1 0 3 2
        {3, {0x3344, 0x1122, 0xFFFE, 0xFFFF, 0x0000, 0x3FC0}},  // 2 3 0 1
    };
    for (const OrderedWords& o : kOrders) {
        const ModbusSide side = placed(text, o.order);
        EXPECT_EQ(registers(side, kHolding, 0, 4),
                  (std::vector<std::uint16_t>{0x1234, 0xFFFE, 0xFFFE, 0xFFFE}));
        EXPECT_EQ(registers(side, kHolding, 4, 6), o.words) << int(o.order);
        EXPECT_EQ(registers(side, kInput, 0, 1), std::vector<std::uint16_t>{7});
        // Ten holding registers: 0 to 3 single, then three 2-register values at 4, 6 and 8.
        EXPECT_EQ(side.image.holding.size(), 10u);
        bool bits[4] = {};
        ASSERT_EQ(instrumentReadBits(side, ModbusTableId::Coils, 0, 4, bits), 0);
        // coil 0-3 1 then coil 2 0 leaves 1 1 0 1, since the later line wins.
        EXPECT_EQ(std::vector<bool>(bits, bits + 4), (std::vector<bool>{true, true, false, true}));
        // Coil 4 and discrete input 4 were never placed, so reads that touch them fail with Modbus
        // exception 2.
        EXPECT_EQ(instrumentReadBits(side, ModbusTableId::Coils, 0, 5, bits), 2);
        EXPECT_EQ(instrumentReadBits(side, ModbusTableId::DiscreteInputs, 4, 1, bits), 2);
        EXPECT_EQ(instrumentReadBits(side, ModbusTableId::DiscreteInputs, 5, 1, bits), 0);
    }
}

TEST(InstrumentMap, LaterLinesWinWhereTheyMeetEarlierOnes) {
    const ModbusSide side = placed(
        "holding 0 sine 10 1 60\n"
        "holding 1 u16 7\n"  // half of the sine: the sine is gone
        "holding 10 sine 1 1 10\n"
        "holding 10 float 2\n"
        "holding 20 float 3\n"
        "holding 21 valve\n"  // over the float's second register
        "coil 0-7 1\n"
        "coil 0-3 0\n");
    // Both sines are overwritten, so the valve at 21 is the one moving entry left.
    EXPECT_EQ(side.moving.size(), 1u);
    // A u16 over the sine's second register removes the whole sine: register 0 reads 0, not a half
    // of its value.
    EXPECT_EQ(registers(side, kHolding, 0, 2), (std::vector<std::uint16_t>{0, 7}));
    // The float 2.0 at 10 replaces the sine there: 0x40000000.
    EXPECT_EQ(registers(side, kHolding, 10, 2), (std::vector<std::uint16_t>{0x4000, 0}));
    // The valve at 33 %: 0x42040000.
    EXPECT_EQ(registers(side, kHolding, 20, 3, 33.0f),
              (std::vector<std::uint16_t>{0x4040, 0x4204, 0x0000}));
    bool bits[8] = {};
    ASSERT_EQ(instrumentReadBits(side, ModbusTableId::Coils, 0, 8, bits), 0);
    EXPECT_EQ(std::vector<bool>(bits, bits + 8),
              (std::vector<bool>{false, false, false, false, true, true, true, true}));
}

TEST(InstrumentMap, ASineMovesOnTheClockInTheInstrumentsOrder) {
    // Base 10, swing 4, period 60 s, in byte order 1.
    const ModbusSide side = placed("input 0 sine 10 4 60\n", 1);
    std::uint16_t words[2] = {};
    // A quarter period in: 14.0 = 0x41600000, in 3 2 1 0.
    ASSERT_EQ(instrumentReadRegisters(side, kInput, 0, 2, words, {15'000, 0}), 0);
    // At 15 s the sine is 10 + 4 = 14.0; byte order 1 reverses 41 60 00 00, giving words 0x0000
    // and 0x6041.
    EXPECT_EQ(words[0], 0x0000);
    EXPECT_EQ(words[1], 0x6041);
    // Three quarters: 6.0 = 0x40C00000.
    ASSERT_EQ(instrumentReadRegisters(side, kInput, 0, 2, words, {45'000, 0}), 0);
    // At 45 s it is 10 − 4 = 6.0 = 0x40C00000, whose reversed high half 0xC040 sits in the second
    // word.
    EXPECT_EQ(words[1], 0xC040);
}

TEST(InstrumentMap, RequestsOutsideTheModbusLimitsAreRefused) {
    const ModbusSide side = placed("holding 0-65535 u16 1\ncoil 0-65535 0\n");
    std::vector<std::uint16_t> words(200);
    // These are the Modbus exception codes: 125 registers are the most one read takes (126 and 0
    // give 3), a read past 65535 gives 2, and a register read of the coil table gives 1.
    EXPECT_EQ(instrumentReadRegisters(side, kHolding, 0, 125, words.data(), {}), 0);
    EXPECT_EQ(instrumentReadRegisters(side, kHolding, 0, 126, words.data(), {}), 3);
    EXPECT_EQ(instrumentReadRegisters(side, kHolding, 0, 0, words.data(), {}), 3);
    EXPECT_EQ(instrumentReadRegisters(side, kHolding, 65535, 2, words.data(), {}), 2);
    EXPECT_EQ(instrumentReadRegisters(side, ModbusTableId::Coils, 0, 1, words.data(), {}), 1);
    // The buffer holds 2001 bits so the refused call has room. 2000 bits are the most one read
    // takes.
    const auto bits = std::make_unique<bool[]>(2001);
    bool* b = bits.get();
    EXPECT_EQ(instrumentReadBits(side, ModbusTableId::Coils, 0, 2000, b), 0);
    EXPECT_EQ(instrumentReadBits(side, ModbusTableId::Coils, 0, 2001, b), 3);
}

// Text expected to be refused, the 1-based line blamed, and the exact reason.
struct BadLine {
    std::string text;
    std::size_t line;
    std::string reason;
};

// The list of types that several reasons end with.
const std::string kTypes = "u16, s16, u32, s32, float, sine or valve";

TEST(InstrumentMap, TextThatMakesNoSenseIsRefusedWithItsLineAndWhy) {
    const std::string range = " (ranges are for u16, s16 and bits)";
    // Comment and blank lines still count toward the line blamed. Types are case-sensitive. s16
    // refuses hex that u16 takes. 1e39 is out of float range. A long value is cut to 24 characters
    // and "...". CRLF endings and trailing comments are allowed. A leading UTF-8 BOM is skipped. A
    // NUL byte counts as a further value.
    const BadLine kLines[] = {
        {"holdings 0 u16 1", 1, "unknown table 'holdings': holding, input, coil or discrete"},
        {"# a comment\n\nholding", 3, "an address expected after 'holding'"},
        {"holding 65536 u16 0", 1, "bad address '65536': 0..65535, or FIRST-LAST"},
        {"holding -1 u16 0", 1, "bad address '-1': 0..65535, or FIRST-LAST"},
        {"holding 1- u16 0", 1, "bad address '1-': 0..65535, or FIRST-LAST"},
        {"holding 1-2-3 u16 0", 1, "bad address '1-2-3': 0..65535, or FIRST-LAST"},
        {"holding 5-3 u16 0", 1, "the range '5-3' runs backwards"},
        {"holding 0", 1, "a type expected after the address: " + kTypes},
        {"holding 0 u8 1", 1, "unknown type 'u8': " + kTypes},
        {"holding 0 U16 1", 1, "unknown type 'U16': " + kTypes},
        {"holding 0 u16 65536", 1, "bad value '65536' for u16: 0..65535"},
        {"holding 0 u16 -1", 1, "bad value '-1' for u16: 0..65535"},
        {"holding 0 u16 0x", 1, "bad value '0x' for u16: 0..65535"},
        {"holding 0 s16 -32769", 1, "bad value '-32769' for s16: -32768..32767"},
        {"holding 0 s16 0x10", 1, "bad value '0x10' for s16: -32768..32767"},
        {"holding 0 u32 0x100000000", 1, "bad value '0x100000000' for u32: 0..4294967295"},
        {"holding 0 s32 2147483648", 1, "bad value '2147483648' for s32: -2147483648..2147483647"},
        {"holding 0 float 1e39", 1, "bad value '1e39' for float: a number"},
        {"holding 0 float 1.5x", 1, "bad value '1.5x' for float: a number"},
        {"holding 0 u16", 1, "'u16' takes one value, not 0"},
        {"holding 0 u16 1 2", 1, "'u16' takes one value, not 2"},
        {"holding 0 valve 3", 1, "'valve' takes no value, not 1"},
        {"holding 0 sine 1 2", 1, "'sine' takes BASE SWING PERIOD, not 2"},
        {"holding 0 sine 1 2 0", 1, "bad PERIOD '0': whole seconds 1..86400"},
        {"holding 0 sine 1 2 86401", 1, "bad PERIOD '86401': whole seconds 1..86400"},
        {"holding 0 sine 1 2 1.5", 1, "bad PERIOD '1.5': whole seconds 1..86400"},
        {"holding 0 sine nan 2 60", 1, "bad BASE 'nan': a finite number"},
        {"holding 0 sine 1 inf 60", 1, "bad SWING 'inf': a finite number"},
        {"holding 0-3 float 1", 1, "'float' takes one address, not a range" + range},
        {"input 0-1 valve", 1, "'valve' takes one address, not a range" + range},
        {"input 65535 u32 1", 1, "'u32' takes two registers: an address up to 65534"},
        {"input 65535 sine 1 1 1", 1, "'sine' takes two registers: an address up to 65534"},
        {"coil 0", 1, "a value expected after the address: 0 or 1"},
        {"coil 0 2", 1, "bad value '2' for a bit: 0 or 1"},
        {"discrete 0 u16 1", 1, "bad value 'u16' for a bit: 0 or 1"},
        {"coil 0 1 1", 1, "more than a value: '1'"},
        {"holding 0 u16 " + std::string(40, '9'), 1,
         "bad value '" + std::string(24, '9') + "...' for u16: 0..65535"},
        {"holding 0 u16 1 # a comment\r\nholding 0 u16 1 2\r\n", 2, "'u16' takes one value, not 2"},
        {"\xEF\xBB\xBFholding 0 u16 1\nholding x u16 1", 2,
         "bad address 'x': 0..65535, or FIRST-LAST"},
        {std::string("holding 0 u16 1 \0\n", 18), 1, "'u16' takes one value, not 2"},
    };
    for (const BadLine& bad : kLines) {
        MapError error;
        EXPECT_FALSE(parseInstrumentMap(bad.text, error)) << bad.text;
        EXPECT_EQ(error.line, bad.line) << bad.text;
        EXPECT_EQ(error.reason, bad.reason) << bad.text;
    }
}

TEST(InstrumentMap, BlankLinesCommentsAndAnEmptyMapAreFine) {
    MapError error;
    // Text with only blanks, tabs and a comment is a valid map with no entries.
    const auto empty = parseInstrumentMap("\n  # nothing\n\t\n", error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries.empty());
    const auto map =
        parseInstrumentMap("\tholding\t7   u16  0x00ff#comment\nholding 0x10 u16 1", error);
    ASSERT_TRUE(map) << error.reason;
    ASSERT_EQ(map->entries.size(), 2u);
    EXPECT_EQ(map->entries[0].first, 7);
    EXPECT_EQ(map->entries[0].value, 0xFFu);
    EXPECT_EQ(map->entries[1].first, 16);
}

TEST(InstrumentMap, AMapPlacesAtMostFourTablesFull) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Four full holding tables place 4 × 65536 = 262144 addresses, the most allowed, even
        // though all are the same addresses.
        text += "holding 0-65535 u16 0\n";
    }
    MapError error;
    EXPECT_TRUE(parseInstrumentMap(text, error)) << error.reason;
    text += "coil 0 1\n";
    EXPECT_FALSE(parseInstrumentMap(text, error));
    // The fifth line is blamed because it is the one that goes over the limit.
    EXPECT_EQ(error.line, 5u);
    EXPECT_EQ(error.reason, "more than 262144 addresses placed in all: the map is too large");
}

std::string tempPath(const std::string& name) {
    // The process id keeps test runs in parallel from sharing one file.
    return (std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))).string();
}

TEST(InstrumentMap, AFileIsNamedWithTheLineOrWhyItDoesNotOpen) {
    const std::string path = tempPath("kvx-map-");
    std::ofstream(path) << "holding 0 float 1.5\nholding 2 u17 1\n";
    std::string error;
    EXPECT_FALSE(loadInstrumentMap(path, error));
    // File errors are prefixed with the path and, for a parse failure, with the line number.
    EXPECT_EQ(error, path + ":2: unknown type 'u17': " + kTypes);

    std::ofstream(path) << "holding 0 float 1.5\n";
    const auto map = loadInstrumentMap(path, error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->entries.size(), 1u);

    // One byte more than kMaxMapFileBytes is refused for its size alone, even though it is only
    // blank lines.
    std::ofstream(path) << std::string(kMaxMapFileBytes + 1, '\n');
    EXPECT_FALSE(loadInstrumentMap(path, error));
    EXPECT_EQ(error, path + ": larger than 1048576 bytes: no instrument map");
    std::filesystem::remove(path);

    EXPECT_FALSE(loadInstrumentMap(path, error));
    // The last two errors carry the system's own text, for a missing file and for a directory.
    EXPECT_EQ(error, path + ": No such file or directory");
    const std::string folder = std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(loadInstrumentMap(folder, error));
    EXPECT_EQ(error, folder + ": Is a directory");
}

// Lines of good entries, cut and garbled at random: each text is taken or
// refused with a line and a reason, and whatever is taken can be placed
// (the sanitizer build checks that nothing is read outside a buffer).
TEST(InstrumentMap, GarbledTextIsTakenOrRefusedAndNeverReadBeyond) {
    const std::vector<std::string> kGood = {"holding 0-15 u16 0x1234", "input 65534 float -1.5e3",
                                            "coil 0-4095 1",           "discrete 7 0",
                                            "holding 3 sine 1 2 60",   "input 9 valve",
                                            "holding 100 s32 -7",      "# comment",
                                            "holding 1 u32 4294967295"};
    // The seed is fixed, so every run tries the same 3000 texts and a failure can be repeated.
    std::mt19937 random(2208);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // 1 + (0..5) gives one to six lines.
        const int lines = 1 + byte(random) % 6;
        for (int l = 0; l < lines; ++l) {
            std::string line = kGood[static_cast<std::size_t>(byte(random)) % kGood.size()];
            const int edits = byte(random) % 4;
            // The non-empty check keeps the modulo by line.size() from dividing by zero once edits
            // have erased the line.
            for (int e = 0; e < edits && !line.empty(); ++e) {
                const std::size_t at = static_cast<std::size_t>(byte(random)) % line.size();
                // Each edit does one of three things: it replaces a byte with any value, erases 1
                // to 4 characters (erase stops at the end), or inserts one of "- 0x9#\r\t".
                switch (byte(random) % 3) {
                    case 0:
                        line[at] = static_cast<char>(byte(random));
                        break;
                    case 1:
                        line.erase(at, 1 + static_cast<std::size_t>(byte(random)) % 4);
                        break;
                    default:
                        line.insert(at, 1, "- 0x9#\r\t"[byte(random) % 8]);
                        break;
                }
            }
            // One line in eight ends in CRLF.
            text += line + (byte(random) % 8 == 0 ? "\r\n" : "\n");
        }
        MapError error;
        const std::optional<InstrumentMap> map = parseInstrumentMap(text, error);
        if (!map) {
            EXPECT_GE(error.line, 1u) << text;
            // A refusal must blame a line that exists and give a reason.
            EXPECT_LE(error.line, static_cast<std::size_t>(lines)) << text;
            EXPECT_FALSE(error.reason.empty()) << text;
            continue;
        }
        InstrumentSetup setup;
        setup.map = map;
        // Accepted maps are placed in each of the four byte orders in turn.
        setup.settings.byteOrder = static_cast<std::uint8_t>(round % 4);
        ModbusSide side;
        placeInstrument(side, setup);
        std::uint16_t words[125] = {};
        // The return codes are ignored: the reads check only that no access goes beyond a buffer.
        // The second read starts at 65410 and covers 125 registers up to 65534.
        instrumentReadRegisters(side, kHolding, 0, 125, words, {1000, 50});
        instrumentReadRegisters(side, kInput, 65410, 125, words, {1000, 50});
    }
}

}  // namespace
}  // namespace kvx::sim
