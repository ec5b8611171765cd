/*
 * Checks the engine's command dictionary: the built-in command table and its revision variants,
 * how replies are parsed into store variables and how requests are built from them, the date
 * handling of commands 13 and 18, and the limits DefineCommand applies to runtime commands. Every
 * test starts from an identified device with a runtime command already defined, so general
 * commands pass the dispatcher, and LastRequest reads requests back from the simulated device. As
 * the tests trace, numbers travel most significant byte first on the wire and are kept the other
 * way round in the store.
 */
#include "engine/command_dictionary.h"

#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins three byte vectors, taking the first by value and appending the other two.
Bytes Concat3(Bytes a, const Bytes& b, const Bytes& c) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

// Sums the item lengths of a definition's request.
std::size_t RequestLength(const HartCommandDef& def) {
    std::size_t total = 0;
    for (const HartItem& item : def.request) {
        total += static_cast<std::size_t>(item.length);
    }
    return total;
}

class CommandDictionaryTest : public EngineFixture {
  protected:
    void SetUp() override {
        Identify();
        // Without a runtime command the dispatcher refuses general commands, as
        // BeforeAnyRuntimeCommandOnlyZeroAnd254Run shows.
        DefineAnyRuntimeCommand();
    }

    // Newest request for a command, found by scanning from the end; empty when the command was
    // never sent.
    Bytes LastRequest(std::uint8_t command) const {
        for (auto it = device.requests.rbegin(); it != device.requests.rend(); ++it) {
            if (it->first == command) {
                return it->second;
            }
        }
        return {};
    }
};

TEST_F(CommandDictionaryTest, BuiltinTableHasTheListedCommandsInOrderWithTheirLengths) {
    struct Row {
        std::int32_t number;
        std::size_t request;
        std::size_t response;
    };
    // Exactly these 29 rows in this order, which is not sorted: 42 and 44 precede 40, and 109
    // precedes 100.
    const std::vector<Row> rows = {
        {0, 0, 22},   {1, 0, 5},   {2, 0, 8},   {3, 0, 24},   {6, 2, 2},     {7, 0, 2},
        {12, 0, 24},  {13, 0, 21}, {14, 0, 16}, {15, 0, 18},  {16, 0, 3},    {17, 24, 24},
        {18, 21, 21}, {19, 3, 3},  {20, 0, 32}, {22, 32, 32}, {34, 4, 4},    {35, 9, 9},
        {42, 0, 0},   {44, 1, 1},  {40, 4, 4},  {45, 4, 4},   {46, 4, 4},    {47, 1, 1},
        {50, 0, 4},   {51, 4, 4},  {109, 2, 2}, {100, 1, 1},  {254, 24, 24},
    };
    const std::vector<HartCommandDef>& table = engine.dictionary().mainTable();
    ASSERT_EQ(table.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(table[i].number, rows[i].number);
        EXPECT_EQ(RequestLength(table[i]), rows[i].request) << rows[i].number;
        EXPECT_EQ(table[i].ResponseLength(), rows[i].response) << rows[i].number;
        EXPECT_TRUE(table[i].name.empty());
    }
    const CommandDictionary& dictionary = engine.dictionary();
    // The identity reply is 17 bytes for revision 6 and 12 bytes over 10 items for revision 5; the
    // revision 5 poll-address request is one byte.
    EXPECT_EQ(dictionary.variant(RevisionVariant::IdentityRev6).ResponseLength(), 17u);
    EXPECT_EQ(dictionary.variant(RevisionVariant::IdentityRev5).ResponseLength(), 12u);
    EXPECT_EQ(dictionary.variant(RevisionVariant::IdentityRev5).response.size(), 10u);
    EXPECT_EQ(RequestLength(dictionary.variant(RevisionVariant::PollAddressRev5)), 1u);
}

TEST_F(CommandDictionaryTest, VariantItemsNameVariablesThatExistFromTheStart) {
    for (RevisionVariant variant : {RevisionVariant::IdentityRev6, RevisionVariant::IdentityRev5,
                                    RevisionVariant::PollAddressRev5}) {
        for (const HartItem& item : engine.dictionary().variant(variant).response) {
            // Each variant's response names a variable that already exists.
            EXPECT_TRUE(engine.VarExists(item.name)) << item.name;
        }
    }
}

TEST_F(CommandDictionaryTest, CommandThreeParsesRightAfterStartUp) {
    // The reply is a 4-byte float, then four pairs of unit byte and float: 4 + 4 * 5 = 24 bytes,
    // matching command 3's table row.
    Bytes data = FloatWire(12.5f);
    for (std::uint8_t unit :
         {std::uint8_t{32}, std::uint8_t{33}, std::uint8_t{34}, std::uint8_t{35}}) {
        data.push_back(unit);
        const Bytes value = FloatWire(static_cast<float>(unit));
        data.insert(data.end(), value.begin(), value.end());
    }
    device.answer(3, data);
    ASSERT_EQ(engine.ExecuteCommand(0, 3), STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(FloatVar("D_ANALOG"), 12.5f);
    EXPECT_EQ(UintVar("D_PVUNIT"), 32u);
    EXPECT_FLOAT_EQ(FloatVar("D_PV"), 32.0f);
    EXPECT_EQ(UintVar("D_QVUNIT"), 35u);
    EXPECT_FLOAT_EQ(FloatVar("D_QV"), 35.0f);
}

TEST_F(CommandDictionaryTest, NumbersTurnFromWireOrderIntoStoreOrder) {
    const CommandItem item{"D_WIDE", VAR_UNSIGNED, 2};
    ASSERT_TRUE(engine.DefineCommand(201, {}, std::span(&item, 1), "ReadWide"));
    // Wire {0x01, 0x02} is read most significant first: 1 * 256 + 2 = 258.
    device.answer(201, {0x01, 0x02});
    ASSERT_EQ(engine.ExecuteCommand(0, 201, "ReadWide"), STATUS_SUCCESS);
    EXPECT_EQ(UintVar("D_WIDE"), 258u);

    // Unit 32, then the float 0x42C80000 in wire order, which is 100.0.
    device.answer(1, {0x20, 0x42, 0xC8, 0x00, 0x00});
    ASSERT_EQ(engine.ExecuteCommand(0, 1), STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(FloatVar("D_PV"), 100.0f);
}

TEST_F(CommandDictionaryTest, RequestsCarryTheVariablesOwnSizeInWireOrder) {
    // Stored as {0x34, 0x12}, this value goes on the wire as {0x12, 0x34}.
    ASSERT_TRUE(engine.DefineVar("D_WORD", VAR_UNSIGNED, 2, Bytes{0x34, 0x12}));
    ASSERT_TRUE(engine.DefineVar("D_TEXT", VAR_BYTES, 3, Bytes{'a', 'b', 'c'}));
    const std::array<CommandItem, 2> request = {
        CommandItem{"D_WORD", VAR_UNSIGNED, 1},  // the variable's size wins
        CommandItem{"D_TEXT", VAR_BYTES, 3},
    };
    ASSERT_TRUE(engine.DefineCommand(202, request, {}, "Send"));
    device.answer(202, {});
    EXPECT_EQ(engine.ExecuteCommand(0, 202, "Send"), STATUS_SUCCESS);
    // Two bytes of D_WORD despite the item's length 1, reversed, then the bytes variable in stored
    // order.
    EXPECT_EQ(LastRequest(202), (Bytes{0x12, 0x34, 'a', 'b', 'c'}));
}

TEST_F(CommandDictionaryTest, RequestVariableNeverStoredSendsNothing) {
    const CommandItem index{"INDEX_COMBINE", VAR_UNSIGNED, 1};
    ASSERT_TRUE(
        engine.DefineCommand(129, std::span(&index, 1), std::span(&index, 1), "ReadParamEnum1"));
    const std::size_t sentBefore = io.sent().size();
    // INDEX_COMBINE was never stored, so the request cannot be built, no frame goes out and
    // commStatus records the same status.
    EXPECT_EQ(engine.ExecuteCommand(0, 129, "ReadParamEnum1"), STATUS_REQUEST_NOT_BUILT);
    EXPECT_EQ(io.sent().size(), sentBefore);
    EXPECT_EQ(engine.commStatus(), STATUS_REQUEST_NOT_BUILT);
}

TEST_F(CommandDictionaryTest, CommandEighteenSendsTheDateFromItsParts) {
    ASSERT_EQ(engine.SetVar("D_TAG_PKD", Bytes(6, 0x82)), SetVarResult::Stored);
    ASSERT_EQ(engine.SetVar("D_DES_PKD", Bytes(12, 0x82)), SetVarResult::Stored);
    ASSERT_EQ(engine.SetVar("D_DAT", Bytes{9, 9, 99}), SetVarResult::Stored);
    ASSERT_TRUE(engine.DefineVar("D_DAY", VAR_UNSIGNED, 1, Bytes{5}));
    ASSERT_TRUE(engine.DefineVar("D_MONTH", VAR_UNSIGNED, 1, Bytes{6}));
    ASSERT_TRUE(engine.DefineVar("D_YEAR", VAR_UNSIGNED, 2, Bytes{0xE8, 0x07}));  // 2024
    device.echo(18);
    ASSERT_EQ(engine.ExecuteCommand(0, 18), STATUS_SUCCESS);
    const Bytes request = LastRequest(18);
    // 6 tag bytes, 12 descriptor bytes and 3 date bytes make 21.
    ASSERT_EQ(request.size(), 21u);
    // Day 5 and month 6 come from their parts, and the year byte is 2024 - 1900 = 124, replacing
    // D_DAT's {9, 9, 99}.
    EXPECT_EQ(Bytes(request.end() - 3, request.end()), (Bytes{5, 6, 124}));
}

TEST_F(CommandDictionaryTest, CommandEighteenWithoutDatePartsSendsTheDateItem) {
    ASSERT_EQ(engine.SetVar("D_TAG_PKD", Bytes(6, 0x82)), SetVarResult::Stored);
    ASSERT_EQ(engine.SetVar("D_DES_PKD", Bytes(12, 0x82)), SetVarResult::Stored);
    ASSERT_EQ(engine.SetVar("D_DAT", Bytes{9, 9, 99}), SetVarResult::Stored);
    device.echo(18);
    ASSERT_EQ(engine.ExecuteCommand(0, 18), STATUS_SUCCESS);
    const Bytes request = LastRequest(18);
    // Without D_DAY, D_MONTH and D_YEAR defined, D_DAT's bytes are sent unchanged.
    EXPECT_EQ(Bytes(request.end() - 3, request.end()), (Bytes{9, 9, 99}));
}

TEST_F(CommandDictionaryTest, DateItemIsSplitIntoDayMonthAndFullYear) {
    // Reply to 13: 6 tag bytes, 12 descriptor bytes, then day 17, month 3 and year byte 124.
    Bytes data = Bytes(6, 0x82);
    data.insert(data.end(), 12, 0x82);
    data.insert(data.end(), {17, 3, 124});
    device.answer(13, data);
    ASSERT_EQ(engine.ExecuteCommand(0, 13), STATUS_SUCCESS);
    // 124 + 1900 gives the full year 2024, while D_DAT keeps the raw three bytes.
    EXPECT_EQ(UintVar("D_YEAR"), 2024u);
    EXPECT_EQ(UintVar("D_MONTH"), 3u);
    EXPECT_EQ(UintVar("D_DAY"), 17u);
    EXPECT_EQ(Var("D_DAT"), (Bytes{17, 3, 124}));
}

TEST_F(CommandDictionaryTest, ParseStopsAtTheFirstItemWithoutVariable) {
    ASSERT_EQ(engine.SetVar("D_SV", FloatStored(7.0f)), SetVarResult::Stored);
    // The middle item names a variable that does not exist.
    const HartCommandDef def{
        250,
        {},
        {{"D_PV", VAR_FLOAT, 4}, {"D_NOT_THERE", VAR_UNSIGNED, 1}, {"D_SV", VAR_FLOAT, 4}},
        {}};
    // Nine reply bytes: a float for D_PV, one byte, and a float meant for D_SV.
    device.answer(250, Concat3(FloatWire(1.0f), Bytes{0}, FloatWire(2.0f)));
    ASSERT_EQ(engine.dictionary().SendDefinition(0, def), STATUS_SUCCESS);
    // Parsing fails at D_NOT_THERE after storing D_PV and does not skip ahead, so D_SV keeps 7.0.
    EXPECT_FALSE(engine.dictionary().ParseResponse(def, 10));
    EXPECT_FLOAT_EQ(FloatVar("D_PV"), 1.0f);
    EXPECT_FLOAT_EQ(FloatVar("D_SV"), 7.0f);
}

// What lies past the reply's data belongs to no reply of this command.
TEST_F(CommandDictionaryTest, ParsePastTheReplysDataKeepsTheEarlierValues) {
    // Eight 32-byte items and a float ask for 260 bytes, but the reply carries only 32.
    HartCommandDef def{203, {}, {}, {}};
    for (int i = 0; i < 8; ++i) {
        def.response.push_back({"D_LONG_TAG", VAR_BYTES, 32});
    }
    def.response.push_back({"D_PV", VAR_FLOAT, 4});
    ASSERT_EQ(engine.SetVar("D_PV", FloatStored(3.0f)), SetVarResult::Stored);
    device.answer(203, Bytes(32, 'x'));
    engine.dictionary().SendDefinition(0, def);
    // Parsing succeeds and fills D_LONG_TAG from the 32 bytes, while D_PV keeps 3.0 since its
    // bytes lie beyond the reply.
    EXPECT_TRUE(engine.dictionary().ParseResponse(def, 10));
    EXPECT_EQ(Var("D_LONG_TAG"), Bytes(32, 'x'));
    EXPECT_FLOAT_EQ(FloatVar("D_PV"), 3.0f);
}

TEST_F(CommandDictionaryTest, DefineCommandCreatesMissingVariablesNotValid) {
    ASSERT_TRUE(engine.DefineVar("D_OLD", VAR_UNSIGNED, 1, Bytes{4}));
    const std::array<CommandItem, 4> items = {
        CommandItem{"D_OLD", VAR_FLOAT, 4},
        CommandItem{"D_FRESH", VAR_FLOAT, 4},
        CommandItem{},
        CommandItem{"D_AFTER_THE_END", VAR_FLOAT, 4},
    };
    // D_OLD already exists with size 1, so the item's float type and size 4 do not redefine it;
    // the empty item ends the list, so D_AFTER_THE_END is neither created nor kept.
    ASSERT_TRUE(engine.DefineCommand(204, items, items, "Fresh"));
    EXPECT_EQ(engine.store().FindVar("D_OLD")->size, 1);
    EXPECT_EQ(UintVar("D_OLD"), 4u);
    ASSERT_TRUE(engine.VarExists("D_FRESH"));
    // A newly created variable stays not valid until a reply stores it.
    EXPECT_FALSE(engine.store().FindVar("D_FRESH")->valid);
    EXPECT_FALSE(engine.VarExists("D_AFTER_THE_END"));
    // Only the two items before the empty one make up the response.
    EXPECT_EQ(engine.dictionary().runtimeCommands().back().response.size(), 2u);
}

TEST_F(CommandDictionaryTest, DefineCommandRefusesWhatTheRecordsCannotHold) {
    const CommandItem good{"D_OK", VAR_UNSIGNED, 1};
    // 21 items in one list.
    const std::vector<CommandItem> tooMany(21, good);
    // A variable name of 20 characters.
    const CommandItem longName{"D_TWENTY_CHARACTERSX", VAR_UNSIGNED, 1};
    const CommandItem tooLong{"D_BIG", VAR_BYTES, 51};
    const CommandItem empty{"D_NONE", VAR_BYTES, 0};
    const std::size_t before = engine.dictionary().runtimeCommands().size();
    // Numbers outside 0..255 are refused.
    EXPECT_FALSE(engine.DefineCommand(256, {}, {}, "Number"));
    EXPECT_FALSE(engine.DefineCommand(-1, {}, {}, "Number"));
    EXPECT_FALSE(engine.DefineCommand(205, tooMany, {}, "Many"));
    EXPECT_FALSE(engine.DefineCommand(205, std::span(&longName, 1), {}, "Name"));
    // Item lengths of 51 and of 0 are refused.
    EXPECT_FALSE(engine.DefineCommand(205, {}, std::span(&tooLong, 1), "Long"));
    EXPECT_FALSE(engine.DefineCommand(205, {}, std::span(&empty, 1), "Empty"));
    // A command name of 52 characters is refused and one of 51 accepted.
    EXPECT_FALSE(engine.DefineCommand(205, {}, {}, std::string(52, 'N')));
    EXPECT_TRUE(engine.DefineCommand(205, {}, {}, std::string(51, 'N')));
    // Only the last call added a command, and no refused call leaves a variable such as D_BIG
    // behind.
    EXPECT_EQ(engine.dictionary().runtimeCommands().size(), before + 1);
    EXPECT_FALSE(engine.VarExists("D_BIG"));
}

}  // namespace
}  // namespace kvx::test
