#include <gtest/gtest.h>

#include "sim/sim_options.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

TEST(SimOptions, DefaultsToOneRevision7GatewayOfDeviceRevision2AtAddress0) {
    std::string error;
    const auto o = parseSimOptions({}, error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->devices, 1);
    EXPECT_EQ(o->address, 0);
    EXPECT_EQ(o->hartRevision, 7);
    EXPECT_EQ(o->deviceRevision, 2);
    EXPECT_FALSE(o->verbose);
    EXPECT_FALSE(o->writeProtect);
    EXPECT_FALSE(o->noDeviceSpecific);
    Loop loop;
    populateLoop(*o, loop);
    EXPECT_FALSE(loop.device(0).state().writeProtect);
    EXPECT_TRUE(loop.device(0).state().deviceSpecificCommands);
}

// What a refusing gateway answers: write protect and no device-specific commands.
TEST(SimOptions, FlagsMakeEveryGatewayRefuseWritesAndItsOwnCommands) {
    std::string error;
    const auto o =
        parseSimOptions({"--devices", "2", "--write-protect", "--no-device-specific"}, error);
    ASSERT_TRUE(o) << error;
    Loop loop;
    populateLoop(*o, loop);
    for (std::size_t i = 0; i < loop.deviceCount(); ++i) {
        Device& device = loop.device(i);
        const std::uint8_t damping[] = {0x40, 0x00, 0x00, 0x00};
        WireWriter reply;
        EXPECT_EQ(device.execute(34, damping, sizeof damping, 0, reply), 7);
        const std::uint8_t index = 0;
        EXPECT_EQ(device.execute(190, &index, 1, 0, reply), 64);
        EXPECT_EQ(device.execute(15, nullptr, 0, 0, reply), 0);
    }
}

TEST(SimOptions, BuildsTheLoopTheOptionsAskFor) {
    std::string error;
    const auto o = parseSimOptions({"--devices", "3", "--address", "4", "--hart-revision", "5",
                                    "--device-revision", "1", "--link", "/tmp/kvx", "--verbose"},
                                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->link, "/tmp/kvx");
    EXPECT_TRUE(o->verbose);
    Loop loop;
    populateLoop(*o, loop);
    ASSERT_EQ(loop.deviceCount(), 3u);
    for (std::uint8_t a : {4, 5, 6}) {
        ASSERT_NE(loop.deviceAt(a), nullptr);
        EXPECT_EQ(loop.deviceAt(a)->state().hartRevision, 5);
        EXPECT_EQ(loop.deviceAt(a)->state().deviceRevision, 1);
    }
    EXPECT_NE(loop.device(0).state().deviceId, loop.device(1).state().deviceId);
}

class BadOptions : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadOptions, AreRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(parseSimOptions(GetParam(), error));
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadOptions,
                         ::testing::Values(std::vector<std::string>{"--devices", "0"},
                                           std::vector<std::string>{"--devices", "17"},
                                           std::vector<std::string>{"--address", "16"},
                                           std::vector<std::string>{"--address", "12", "--devices",
                                                                    "5"},
                                           std::vector<std::string>{"--hart-revision", "4"},
                                           std::vector<std::string>{"--device-revision", "3"},
                                           std::vector<std::string>{"--devices", "2x"},
                                           std::vector<std::string>{"--link"},
                                           std::vector<std::string>{"--baud", "1200"},
                                           std::vector<std::string>{"--replay"},
                                           std::vector<std::string>{"--replay", ""}));

// A replay has no gateways: what would configure them is refused with it.
TEST(SimOptions, ReplayTakesOnlyTheLinkAndVerbose) {
    std::string error;
    const auto o =
        parseSimOptions({"--replay", "a.trace", "--link", "/tmp/kvx", "--verbose"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->replay, "a.trace");
    const std::vector<std::string> kGatewayOptions[] = {
        {"--devices", "2"},       {"--address", "3"},  {"--device-revision", "1"},
        {"--hart-revision", "5"}, {"--write-protect"}, {"--no-device-specific"},
    };
    for (const auto& gatewayOption : kGatewayOptions) {
        for (const bool replayFirst : {true, false}) {
            std::vector<std::string> args = gatewayOption;
            args.insert(replayFirst ? args.begin() : args.end(), {"--replay", "a.trace"});
            EXPECT_FALSE(parseSimOptions(args, error));
            EXPECT_EQ(error, "--replay cannot be combined with " + gatewayOption[0]);
        }
    }
}

TEST(SimOptions, DescribesAFrameInHex) {
    FrameRecord r{1500, 2, true, {0xFF, 0x06, 0x0A}};
    EXPECT_EQ(describeFrame(r), "   1.500 s  device 2  FF 06 0A");
    r.device = -1;
    r.checksumOk = false;
    EXPECT_EQ(describeFrame(r), "   1.500 s  master    FF 06 0A  (bad checksum, ignored)");
}

}  // namespace
}  // namespace kvx::sim::test
