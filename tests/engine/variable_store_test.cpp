/*
 * Checks the variable store through the engine fixture: defining, reading and writing variables,
 * the block images and which one serves a read, the builtin variables made on first use, and what
 * ResetEngine keeps. The last test checks that builtin names are stored scrambled and come back
 * readable. The fixture's virtual clock drives the age checks.
 */
#include "engine/variable_store.h"

#include <gtest/gtest.h>

#include "engine/builtin_commands.h"
#include "engine/scrambled_name.h"
#include "tests/engine/engine_fixture.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class VariableStoreTest : public EngineFixture {};

// Defining without value bytes only creates the variable, so it is empty. A second define without
// bytes is refused. A define with bytes succeeds and stores them, and {0x34, 0x12} reads back as
// 0x1234.
TEST_F(VariableStoreTest, DefineVarCreatesOnceAndStoresOnlyWithValueBytes) {
    EXPECT_TRUE(engine.DefineVar("D_NEW", VAR_UNSIGNED, 2));
    EXPECT_TRUE(engine.VarExists("D_NEW"));
    EXPECT_TRUE(Var("D_NEW").empty());  // exists, never stored

    EXPECT_FALSE(engine.DefineVar("D_NEW", VAR_UNSIGNED, 2));
    EXPECT_TRUE(Var("D_NEW").empty());

    EXPECT_TRUE(engine.DefineVar("D_NEW", VAR_UNSIGNED, 2, Bytes{0x34, 0x12}));
    EXPECT_EQ(UintVar("D_NEW"), 0x1234u);

    EXPECT_TRUE(engine.DefineVar("D_WITH_VALUE", VAR_FLOAT, 4, FloatStored(2.5f)));
    EXPECT_FLOAT_EQ(FloatVar("D_WITH_VALUE"), 2.5f);
}

// Redefining an existing variable keeps its first type and size (unsigned, 1). All four given
// bytes are still copied into the value buffer, but a read gives only the first byte of the size.
TEST_F(VariableStoreTest, RedefiningKeepsTypeAndSizeButCopiesTheGivenBytes) {
    ASSERT_TRUE(engine.DefineVar("D_SMALL", VAR_UNSIGNED, 1));
    EXPECT_TRUE(engine.DefineVar("D_SMALL", VAR_FLOAT, 4, Bytes{1, 2, 3, 4}));
    const HartVar* var = engine.store().FindVar("D_SMALL");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->type, VAR_UNSIGNED);
    EXPECT_EQ(var->size, 1);
    EXPECT_EQ(Bytes(var->value.begin(), var->value.begin() + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Var("D_SMALL"), Bytes{1});
}

// A name may have up to 19 characters: "D_NINETEEN_CHARS_XX" has 19, "D_TWENTY_CHARACTERSX" has
// 20. Sizes run from 1 to 50. An empty name, size 0 or size 51 is refused and creates nothing.
TEST_F(VariableStoreTest, RefusesNamesAndSizesTheRecordCannotHold) {
    EXPECT_TRUE(engine.DefineVar("D_NINETEEN_CHARS_XX", VAR_BYTES, 50));
    EXPECT_FALSE(engine.DefineVar("D_TWENTY_CHARACTERSX", VAR_BYTES, 1));
    EXPECT_FALSE(engine.VarExists("D_TWENTY_CHARACTERSX"));
    EXPECT_FALSE(engine.DefineVar("", VAR_BYTES, 1));
    EXPECT_FALSE(engine.DefineVar("D_ZERO", VAR_BYTES, 0));
    EXPECT_FALSE(engine.DefineVar("D_HUGE", VAR_BYTES, 51));
    EXPECT_FALSE(engine.VarExists("D_HUGE"));
}

// Time moves only through delayMs. At 400 ms the value is younger than the 500 ms limit; at 600 ms
// it is older and refused. A maximum age of 0 or -1 skips the age check.
TEST_F(VariableStoreTest, GetVarHonoursTheMaximumAge) {
    ASSERT_TRUE(engine.DefineVar("D_AGED", VAR_UNSIGNED, 1, Bytes{7}));
    std::array<std::uint8_t, 50> out{};
    io.delayMs(400);
    EXPECT_TRUE(engine.GetVar("D_AGED", out, 500));
    io.delayMs(200);
    EXPECT_FALSE(engine.GetVar("D_AGED", out, 500));
    EXPECT_TRUE(engine.GetVar("D_AGED", out, 0));
    EXPECT_TRUE(engine.GetVar("D_AGED", out, -1));
    EXPECT_EQ(out[0], 7);
}

// D_PV exists but was never stored, an unknown name fails, and a 20-byte value does not fit a
// 4-byte destination. In all three cases the destination keeps its 9s.
TEST_F(VariableStoreTest, GetVarLeavesTheDestinationAloneWhenItDeliversNothing) {
    std::array<std::uint8_t, 4> out = {9, 9, 9, 9};
    EXPECT_FALSE(engine.GetVar("D_PV", out));  // before the first use
    EXPECT_FALSE(engine.GetVar("D_UNKNOWN", out));
    ASSERT_TRUE(engine.DefineVar("D_LONG_TEXT", VAR_BYTES, 20, Bytes(20, 'a')));
    EXPECT_FALSE(engine.GetVar("D_LONG_TEXT", out));  // too small a destination
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
}

// D_PV is a 4-byte float, so 2 bytes are refused and nothing is stored. A 4-byte float value is
// stored.
TEST_F(VariableStoreTest, SetVarStoresOnlyByExactSize) {
    EXPECT_EQ(engine.SetVar("D_UNKNOWN", Bytes{1}), SetVarResult::NoSuchVariable);
    EXPECT_EQ(engine.SetVar("D_PV", Bytes{1, 2}), SetVarResult::SizeDiffers);
    EXPECT_TRUE(Var("D_PV").empty());
    EXPECT_EQ(engine.SetVar("D_PV", FloatStored(1.5f)), SetVarResult::Stored);
    EXPECT_FLOAT_EQ(FloatVar("D_PV"), 1.5f);
}

// A name that has a block A entry is written at that entry's offset and remembered as the last
// block name. A size mismatch clears that name. D_BLK_PV is not a defined variable, so it is
// refused.
TEST_F(VariableStoreTest, BlockNamesGoToTheBlockImageWhateverTheDevice) {
    ASSERT_TRUE(engine.DefineVar("D_SUB_MODEL_UC", VAR_UNSIGNED, 1));
    EXPECT_EQ(engine.SetVar("D_SUB_MODEL_UC", Bytes{7}), SetVarResult::Stored);
    EXPECT_EQ(engine.store().lastBlockVarName(), "D_SUB_MODEL_UC");
    const BlockEntry* entry = engine.store().FindBlockAEntry("D_SUB_MODEL_UC");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(engine.store().blockA(0)[static_cast<std::size_t>(entry->offset)], 7);
    // Not a block-family device: reads come from the list, which is untouched.
    EXPECT_TRUE(Var("D_SUB_MODEL_UC").empty());

    EXPECT_EQ(engine.SetVar("D_SUB_MODEL_UC", Bytes{7, 7}), SetVarResult::SizeDiffers);
    EXPECT_TRUE(engine.store().lastBlockVarName().empty());
    EXPECT_EQ(engine.SetVar("D_BLK_PV", FloatStored(1.0f)), SetVarResult::NoSuchVariable);
}

// Even a failed SetVar on an unknown name clears the remembered block name.
TEST_F(VariableStoreTest, AnyOtherSetVarForgetsTheLastBlockName) {
    ASSERT_EQ(engine.SetVar("D_CAL_STATE", Bytes{1}), SetVarResult::Stored);
    ASSERT_EQ(engine.store().lastBlockVarName(), "D_CAL_STATE");
    engine.SetVar("D_UNKNOWN", Bytes{1});
    EXPECT_TRUE(engine.store().lastBlockVarName().empty());
}

// With the current address typed as the block family, a read takes the block entry (0x22) only
// once block A is marked valid. Before that, or at another address, it gets the list value (0x11),
// which SetVar left alone.
TEST_F(VariableStoreTest, BlockFamilyReadsValidBlockEntriesFirst) {
    engine.EnsureInitialised();
    VariableStore& store = engine.store();
    store.setExpandedDeviceType(4, DEVICE_TYPE_BLOCK_FAMILY);
    store.setCurrentDeviceAddress(4);
    ASSERT_TRUE(engine.DefineVar("D_CAL_STATE", VAR_UNSIGNED, 1, Bytes{0x11}));
    ASSERT_EQ(engine.SetVar("D_CAL_STATE", Bytes{0x22}), SetVarResult::Stored);
    EXPECT_EQ(Var("D_CAL_STATE"), Bytes{0x11});  // entry not valid yet
    store.MarkBlockAValid();
    EXPECT_EQ(Var("D_CAL_STATE"), Bytes{0x22});
    store.setCurrentDeviceAddress(5);  // not of the family
    EXPECT_EQ(Var("D_CAL_STATE"), Bytes{0x11});
}

// Every response item of every main-table command gets a variable on first use, and each one
// starts not valid.
TEST_F(VariableStoreTest, FirstUseCreatesEveryBuiltinItemNotValid) {
    engine.EnsureInitialised();
    for (const HartCommandDef& command : engine.dictionary().mainTable()) {
        for (const HartItem& item : command.response) {
            const HartVar* var = engine.store().FindVar(item.name);
            ASSERT_NE(var, nullptr) << item.name;
            EXPECT_FALSE(var->valid) << item.name;
        }
    }
    // The first item of a name decides its type and size.
    const HartVar* loopMode = engine.store().FindVar("D_LOOP_CUR_MODE");
    ASSERT_NE(loopMode, nullptr);
    EXPECT_EQ(loopMode->type, VAR_UNSIGNED);
    EXPECT_EQ(engine.store().FindVar("D_DEV_CODE")->size, 2);
}

// A reset without a flag drops user variables and runtime commands and empties the builtin values.
// It keeps the identification and expanded device type, keeps block B and zeroes block A. With the
// flag it also forgets the identification, but the expanded type stays.
TEST_F(VariableStoreTest, ResetEngineReturnsToTheBuiltinVariablesOnly) {
    Identify();
    DefineAnyRuntimeCommand();
    ASSERT_TRUE(engine.DefineVar("D_MINE", VAR_UNSIGNED, 1, Bytes{1}));
    engine.store().blockB(0)[0] = 0x5A;
    engine.store().blockA(0)[0] = 0xA5;

    engine.ResetEngine(false);
    EXPECT_FALSE(engine.VarExists("D_MINE"));
    EXPECT_TRUE(engine.VarExists("D_HART_REV"));
    EXPECT_TRUE(Var("D_HART_REV").empty());
    EXPECT_TRUE(engine.dictionary().runtimeCommands().empty());
    EXPECT_TRUE(engine.link().slot(0).IsIdentified());
    EXPECT_EQ(engine.store().expandedDeviceType(0), 0xE6A1);
    EXPECT_EQ(engine.store().blockB(0)[0], 0x5A);
    EXPECT_EQ(engine.store().blockA(0)[0], 0);

    engine.ResetEngine(true);
    EXPECT_FALSE(engine.link().slot(0).IsIdentified());
    EXPECT_EQ(engine.store().expandedDeviceType(0), 0xE6A1);
}

// Each scrambled byte is the character plus kNameKey, XORed with its index, and a zero byte ends
// the name. The static_asserts prove this happens at compile time.
TEST(ScrambledName, IsScrambledAtCompileTimeAndUndoneOnce) {
    constexpr ScrambledName name = Scramble("AB");
    static_assert(name.bytes[0] == static_cast<std::uint8_t>(('A' + kNameKey) ^ 0));
    static_assert(name.bytes[1] == static_cast<std::uint8_t>(('B' + kNameKey) ^ 1));
    static_assert(name.bytes[2] == 0);
    EXPECT_EQ(Unscramble(name), "AB");

    // Item 3 of the first builtin command holds D_HART_REV, whose raw table bytes differ from the
    // plain name.
    const BuiltinItem& stored = MainBuiltinTable()[0].response[3];
    EXPECT_NE(std::string(stored.name.bytes.begin(), stored.name.bytes.begin() + 10), "D_HART_REV");
    EXPECT_EQ(Unscramble(stored.name), "D_HART_REV");
}

}  // namespace
}  // namespace kvx::test
