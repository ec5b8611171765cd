// A configuration compared with the gateway as last read, and only the
// differences downloaded into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm/comm_worker.h"
#include "comm/download_thread.h"
#include "model/param_compare.h"
#include "model/param_keys.h"
#include "model/param_list.h"
#include "sim/gateway_params.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"

namespace kvx::test {
namespace {

class DownloadDifferencesTest : public ::testing::Test {
  protected:
    // A complete read of the gateway; `file` keeps it as a saved file would.
    void SetUp() override {
        device = &world.AddGateway(0);
        ReadGateway();
        file = world.blocks;
    }

    // Connected again: the gateway identified and read.
    void ReadGateway() {
        world.Identify(0);
        CommWorker(world.context, world.link, ShortSleep).StartUp();
    }

    std::vector<ParamComparison> Compare() const {
        return CompareParameters(ListParameters(file, world.codec),
                                 ListParameters(world.blocks, world.codec));
    }

    std::vector<std::string> DifferingKeys() const {
        std::vector<std::string> keys;
        for (const ParamComparison& comparison : Compare()) {
            if (comparison.differs) {
                keys.push_back(comparison.key);
            }
        }
        return keys;
    }

    GatewayWorld world;
    sim::Device* device = nullptr;
    StorageBlocks file;
};

TEST_F(DownloadDifferencesTest, AFileEqualToTheDeviceShowsNoDifference) {
    const std::vector<ParamComparison> comparisons = Compare();
    EXPECT_GT(comparisons.size(), 90u);
    EXPECT_EQ(CountDifferences(comparisons, CompareScope::Everything), 0u);
    EXPECT_TRUE(RowsToDownload(comparisons).empty());
}

TEST_F(DownloadDifferencesTest, OnlyTheChangedParametersAreWrittenAndReadBack) {
    // The device changed in three parameters since the file was saved.
    sim::Configuration& c = device->state().config;
    sim::packAscii("OTHER", c.tag.data(), c.tag.size());
    c.damping = 7.5f;
    c.settings.setRaw(sim::param::kModbusAddress, 99);
    ReadGateway();
    ASSERT_EQ(DifferingKeys(), (std::vector<std::string>{"tag", "pv.damping", "modbus.address"}));

    const std::vector<std::size_t> rows = RowsToDownload(Compare());
    world.ClearRecords();
    const WritePlanResult result = DownloadDifferences(world.context, file, rows);
    EXPECT_TRUE(result.AllConfirmed()) << WriteSummary(result);

    // The device identified, each write once in the batch download's order
    // (gateway settings, PV configuration, device information), the device
    // identified again, then a read-back of every written row with the
    // command that reads it (the Modbus address with the gateway's block).
    EXPECT_EQ(SentCommands(world.link),
              (std::vector<std::uint8_t>{0, 191, 34, 18, 0, 190, 15, 13}));
    EXPECT_EQ(sim::unpackAscii(c.tag.data(), c.tag.size()), "KVX2208");
    EXPECT_EQ(c.settings.raw(sim::param::kModbusAddress), 1u);
    EXPECT_TRUE(DifferingKeys().empty());
}

// The file maps PV to another variable and gives the one PV leaves another
// unit; the range is the same on both sides. The unit goes out first (the
// batch download's order), while that variable still is PV, and the device
// converts its range: the file's range goes out after it.
TEST_F(DownloadDifferencesTest, AUnitWrittenBringsTheFilesRangeBack) {
    sim::Configuration& c = device->state().config;
    const std::uint8_t pvUnit = c.units[c.dynamicVariables[0]];
    c.dynamicVariables[0] = 1;
    c.units[1] = pvUnit;
    c.units[0] = 145;  // inH2O
    const sim::Configuration saved = c;
    ReadGateway();
    file = world.blocks;

    c.dynamicVariables[0] = 0;
    c.units[0] = pvUnit;
    ReadGateway();
    const std::vector<std::string> differing = DifferingKeys();
    ASSERT_EQ(std::count(differing.begin(), differing.end(), "pv.upper"), 0);

    const WritePlanResult result =
        DownloadDifferences(world.context, file, RowsToDownload(Compare()));
    EXPECT_TRUE(result.AllConfirmed()) << WriteSummary(result);
    EXPECT_EQ(c, saved);
    EXPECT_TRUE(DifferingKeys().empty());
}

// The device counted five device variables when it was read, so nobody read
// what it holds for the sixth (the blocks keep zeros there); a file that
// counts six makes it valid, and its values go with it, a zero too.
TEST_F(DownloadDifferencesTest, AVariableTheFileMakesValidIsWrittenWhole) {
    sim::Configuration& c = device->state().config;
    c.settings.setRaw(sim::param::registerOf(5), 0);
    ReadGateway();
    file = world.blocks;

    c.settings.setRaw(sim::param::registerOf(5), 10);
    c.settings.setRaw(sim::param::kValidVariables, 5);
    ReadGateway();

    const WritePlanResult result =
        DownloadDifferences(world.context, file, RowsToDownload(Compare()));
    EXPECT_TRUE(result.AllConfirmed()) << WriteSummary(result);
    EXPECT_EQ(c.settings.raw(sim::param::kValidVariables), 6u);
    EXPECT_EQ(c.settings.raw(sim::param::registerOf(5)), 0u);
}

// The file maps the PV to a variable beyond those it counts, whose unit the
// device holds otherwise, and the comparison sees the PV's unit alike: the
// new mapping brings that variable's unit, so the file's unit and range are
// written after it.
TEST_F(DownloadDifferencesTest, APvMappedElsewhereKeepsTheFilesUnitAndRange) {
    constexpr std::uint8_t kVolts = 58;
    constexpr std::uint8_t kMillivolts = 36;
    sim::Configuration& c = device->state().config;
    c.settings.setRaw(sim::param::kValidVariables, 3);
    c.units[1] = kVolts;
    c.units[4] = kVolts;
    c.dynamicVariables[0] = 4;
    c.upperRange = 20.0f;
    ReadGateway();
    file = world.blocks;

    c.dynamicVariables[0] = 1;
    c.units[4] = kMillivolts;
    ReadGateway();
    ASSERT_EQ(DifferingKeys(), (std::vector<std::string>{"pv.variable"}));
    world.ClearRecords();

    const WritePlanResult result =
        DownloadDifferences(world.context, file, RowsToDownload(Compare()));
    EXPECT_TRUE(result.AllConfirmed()) << WriteSummary(result);
    EXPECT_EQ(c.dynamicVariables[0], 4);
    EXPECT_EQ(c.units[4], kVolts);
    EXPECT_EQ(c.upperRange, 20.0f);
}

TEST(ParamCompareTest, ASideThatLacksAParameterDiffersButIsNotDownloaded) {
    StorageBlocks blocks;
    AnsiCodec codec;
    std::vector<ParamEntry> left = ListParameters(blocks, codec);
    const std::size_t tagRow = *RowOfKey("tag");
    std::find_if(left.begin(), left.end(), [&](const ParamEntry& entry) {
        return entry.row == tagRow;
    })->text = "PT-102";
    std::vector<ParamEntry> right = left;
    std::erase_if(right, [&](const ParamEntry& entry) { return entry.row == tagRow; });
    right.front().text = "changed";

    const std::vector<ParamComparison> comparisons = CompareParameters(left, right);
    ASSERT_EQ(comparisons.size(), left.size());
    EXPECT_EQ(CountDifferences(comparisons, CompareScope::Everything), 2u);
    EXPECT_EQ(RowsToDownload(comparisons), (std::vector<std::size_t>{right.front().row}));
}

// Two gateways configured alike differ in what identifies them: that counts
// only when everything is compared.
TEST(ParamCompareTest, IdentityAndPollAddressCountOnlyWhenEverythingIs) {
    StorageBlocks blocks;
    AnsiCodec codec;
    const std::vector<ParamEntry> left = ListParameters(blocks, codec);
    std::vector<ParamEntry> right = left;
    const auto change = [&](std::string_view key, std::string text) {
        const std::size_t row = *RowOfKey(key);
        std::find_if(right.begin(), right.end(), [&](const ParamEntry& entry) {
            return entry.row == row;
        })->text = std::move(text);
    };
    change("poll_address", "1");
    change("device_id", "2B 00 02");
    change("long_address", "E6 A1 2B 00 02");
    EXPECT_EQ(CountDifferences(CompareParameters(left, right), CompareScope::Configuration), 0u);
    EXPECT_EQ(CountDifferences(CompareParameters(left, right), CompareScope::Everything), 3u);
    change("pv.damping", "2.5");
    EXPECT_EQ(CountDifferences(CompareParameters(left, right), CompareScope::Configuration), 1u);
}

}  // namespace
}  // namespace kvx::test
