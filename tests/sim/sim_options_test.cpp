/*
 * Checks parseSimOptions, which turns command-line arguments into options or returns false with an
 * error message, and populateLoop, which builds the loop's gateways from those options. Results
 * are checked on the parsed fields and on the state of the devices that populateLoop creates.
 * Refusals are compared by their exact message text, so any change to that wording has to be
 * matched here. A map file named by --instrument-map is loaded by loadInstrumentMapOption after
 * parsing and before populateLoop, and --replay must be refused together with any option that
 * configures gateways.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_options.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

TEST(SimOptions, DefaultsToOneRevision7GatewayOfDeviceRevision2AtAddress0) {
    std::string error;
    // An empty argument list gives the defaults below.
    const auto o = parseSimOptions({}, error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->devices, 1);
    EXPECT_EQ(o->address, 0);
    EXPECT_EQ(o->hartRevision, 7);
    EXPECT_EQ(o->deviceRevision, 2);
    EXPECT_FALSE(o->verbose);
    EXPECT_FALSE(o->writeProtect);
    EXPECT_FALSE(o->noDeviceSpecific);
    EXPECT_EQ(o->faults, FaultSchedule{});
    EXPECT_EQ(o->instrument.settings, InstrumentSettings{});
    // No map of the instrument's own, so populateLoop gives it the built-in map, whose moving
    // entries are counted below.
    EXPECT_FALSE(o->instrument.map);
    EXPECT_TRUE(o->instrumentMap.empty());
    EXPECT_FALSE(o->printInstrumentMap);
    Loop loop;
    populateLoop(*o, loop);
    EXPECT_FALSE(loop.device(0).state().writeProtect);
    EXPECT_TRUE(loop.device(0).state().deviceSpecificCommands);
    // The instrument matches the gateway's factory settings, with the built-in map.
    EXPECT_EQ(describeInstrument(loop.device(0).state().modbus.instrument),
              "address 1, 9600,none,1, order 0123");
    EXPECT_EQ(loop.device(0).state().modbus.moving.size(), 12u);
}

TEST(SimOptions, InstrumentOptionsSetTheInstrumentBehindEveryGateway) {
    std::string error;
    const auto o =
        parseSimOptions({"--devices", "2", "--instrument-address", "17", "--instrument-serial",
                         "19200,even,2", "--instrument-order", "2301", "--print-instrument-map"},
                        error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->printInstrumentMap);
    Loop loop;
    populateLoop(*o, loop);
    ASSERT_EQ(loop.deviceCount(), 2u);
    for (std::size_t i = 0; i < loop.deviceCount(); ++i) {
        // The order 2301 is stored as 3, its place counting from 0 in the list 0123, 3210, 1032,
        // 2301 given by the refusal message.
        EXPECT_EQ(loop.device(i).state().modbus.instrument,
                  (InstrumentSettings{17, {19200, Parity::Even, 2}, 3}));
        EXPECT_EQ(describeInstrument(loop.device(i).state().modbus.instrument),
                  "address 17, 19200,even,2, order 2301");
    }
}

TEST(SimOptions, InstrumentSerialTakesTheBaudRateAloneOrWithParityAndStopBits) {
    // A bare baud rate takes parity none and one stop bit; a rate with parity alone takes one stop
    // bit. 35700 is accepted as one of the listed rates.
    const std::pair<std::string, SerialSettings> kLines[] = {
        {"38400", {38400, Parity::None, 1}},
        {"35700,odd", {35700, Parity::Odd, 1}},
        {"1200,none,2", {1200, Parity::None, 2}},
        {"115200,even,1", {115200, Parity::Even, 1}},
    };
    for (const auto& [value, serial] : kLines) {
        std::string error;
        const auto o = parseSimOptions({"--instrument-serial", value}, error);
        ASSERT_TRUE(o) << value << ": " << error;
        EXPECT_EQ(o->instrument.settings.serial, serial) << value;
    }
}

TEST(SimOptions, InstrumentValuesOutOfShapeAreRefusedWithWhatIsExpected) {
    const std::string serial =
        " (expected BAUD,PARITY,STOP: BAUD 1200, 2400, 4800, 9600, 19200, 35700, 38400, 57600 "
        "or 115200; PARITY none, odd or even; STOP 1 or 2)";
    const std::string order = " (expected 0123, 3210, 1032 or 2301)";
    // Rates outside the list such as 9601 and 28800 are refused, parity names must be lower case,
    // and empty fields or a trailing comma are refused, all with the same message.
    const std::pair<std::vector<std::string>, std::string> kLines[] = {
        {{"--instrument-address", "0"}, "bad value for --instrument-address: 0 (expected 1..247)"},
        {{"--instrument-address", "248"},
         "bad value for --instrument-address: 248 (expected 1..247)"},
        {{"--instrument-address", "1x"},
         "bad value for --instrument-address: 1x (expected 1..247)"},
        {{"--instrument-serial", "9601"}, "bad value for --instrument-serial: 9601" + serial},
        {{"--instrument-serial", "28800,even,1"},
         "bad value for --instrument-serial: 28800,even,1" + serial},
        {{"--instrument-serial", "9600,mark"},
         "bad value for --instrument-serial: 9600,mark" + serial},
        {{"--instrument-serial", "9600,Even"},
         "bad value for --instrument-serial: 9600,Even" + serial},
        {{"--instrument-serial", "9600,even,3"},
         "bad value for --instrument-serial: 9600,even,3" + serial},
        {{"--instrument-serial", "9600,,1"}, "bad value for --instrument-serial: 9600,,1" + serial},
        {{"--instrument-serial", "9600,even,1,"},
         "bad value for --instrument-serial: 9600,even,1," + serial},
        {{"--instrument-serial", ""}, "bad value for --instrument-serial: " + serial},
        {{"--instrument-order", "0132"}, "bad value for --instrument-order: 0132" + order},
        {{"--instrument-order", "0 1 2 3"}, "bad value for --instrument-order: 0 1 2 3" + order},
        {{"--instrument-order", "01230"}, "bad value for --instrument-order: 01230" + order},
        {{"--instrument-map", ""}, "--instrument-map needs a value"},
        {{"--devices", "2", "--instrument-map"}, "--instrument-map needs a value"},
    };
    for (const auto& [args, expected] : kLines) {
        std::string error;
        EXPECT_FALSE(parseSimOptions(args, error)) << expected;
        EXPECT_EQ(error, expected);
    }
}

TEST(SimOptions, AMapFileIsReadIntoEveryGatewaysInstrument) {
    const std::string path = ::testing::TempDir() + "kvx-options-map";
    // Text after '#' is ignored. The float 7.5 takes two holding registers; order 3210 reverses
    // its bytes 40 F0 00 00 into 00 00 F0 40, so register 0 holds 0x0000 and register 1 holds
    // 0xF040.
    std::ofstream(path) << "holding 0 float 7.5  # 0x40F00000\ncoil 3 1\n";
    std::string error;
    auto o = parseSimOptions({"--instrument-map", path, "--instrument-order", "3210"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->instrumentMap, path);
    ASSERT_TRUE(loadInstrumentMapOption(*o, error)) << error;
    Loop loop;
    populateLoop(*o, loop);
    const ModbusImage& image = loop.device(0).state().modbus.image;
    EXPECT_EQ(image.holding.size(), 2u);
    EXPECT_EQ(image.holding[0], 0x0000);
    EXPECT_EQ(image.holding[1], 0xF040);
    EXPECT_EQ(image.coils.size(), 1u);
    // With a map file loaded, the gateway's moving list is empty, unlike the 12 entries of the
    // built-in map.
    EXPECT_TRUE(loop.device(0).state().modbus.moving.empty());

    std::ofstream(path) << "holding 0 float 7.5\ncoils 3 1\n";
    EXPECT_FALSE(loadInstrumentMapOption(*o, error));
    // A bad line is reported as path, line number, and the names of the tables that are accepted.
    EXPECT_EQ(error, path + ":2: unknown table 'coils': holding, input, coil or discrete");
    std::filesystem::remove(path);
    EXPECT_FALSE(loadInstrumentMapOption(*o, error));
    // A missing file is reported as its path followed by the system's message.
    EXPECT_EQ(error, path + ": No such file or directory");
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
        // Under write protect the command 34 write is refused with 7, device-specific command 190
        // is refused with 64, and command 15 with no data still answers 0.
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
    // Three gateways from address 4 take the consecutive addresses 4, 5 and 6.
    for (std::uint8_t a : {4, 5, 6}) {
        ASSERT_NE(loop.deviceAt(a), nullptr);
        EXPECT_EQ(loop.deviceAt(a)->state().hartRevision, 5);
        EXPECT_EQ(loop.deviceAt(a)->state().deviceRevision, 1);
    }
    // Each gateway gets its own device id.
    EXPECT_NE(loop.device(0).state().deviceId, loop.device(1).state().deviceId);
}

class BadOptions : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadOptions, AreRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(parseSimOptions(GetParam(), error));
    EXPECT_FALSE(error.empty());
}

// The cases cover devices outside 1..16, address 16, address 12 with five devices whose addresses
// would run up to 16, HART revision 4, device revision 3, a malformed count, --link with no value,
// --baud, and --replay with a missing or empty value.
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
        {"--devices", "2"},
        {"--address", "3"},
        {"--device-revision", "1"},
        {"--hart-revision", "5"},
        {"--write-protect"},
        {"--no-device-specific"},
        {"--busy-every", "3"},
        {"--refuse", "18:7"},
        {"--silence-spells", "4:2"},
        {"--instrument-address", "5"},
        {"--instrument-serial", "19200"},
        {"--instrument-order", "2301"},
        {"--instrument-map", "a.map"},
    };
    for (const auto& gatewayOption : kGatewayOptions) {
        for (const bool replayFirst : {true, false}) {
            std::vector<std::string> args = gatewayOption;
            // The option is refused whether it comes before or after --replay, and the message
            // names the gateway option either way.
            args.insert(replayFirst ? args.begin() : args.end(), {"--replay", "a.trace"});
            EXPECT_FALSE(parseSimOptions(args, error));
            EXPECT_EQ(error, "--replay cannot be combined with " + gatewayOption[0]);
        }
    }
}

// Builds a schedule whose only entries map each command to the code it is refused with.
FaultSchedule refusing(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> refusals) {
    FaultSchedule schedule;
    for (const auto& [command, code] : refusals) {
        schedule.refusals[command] = code;
    }
    return schedule;
}

struct FaultLine {
    std::vector<std::string> args;
    FaultSchedule schedule;
};

TEST(SimOptions, FaultOptionsMakeTheSchedule) {
    // Fields left out of an initializer keep their defaults. --devices between two --refuse
    // options does not stop them collecting, and a second --refuse for command 18 replaces the
    // first.
    const FaultLine kLines[] = {
        {{"--busy-every", "3"}, {.busyEvery = 3}},
        {{"--bad-checksum-every", "1", "--truncate-every", "1000000", "--noise-every", "7"},
         {.badChecksumEvery = 1, .truncateEvery = 1000000, .noiseEvery = 7}},
        {{"--silent-after", "0"}, {.silentAfter = 0}},
        {{"--silence-spells", "20:3", "--silent-after", "500"},
         {.silentAfter = 500, .spellAnswered = 20, .spellSilent = 3}},
        {{"--refuse", "18:7", "--devices", "2", "--refuse", "6:5"}, refusing({{18, 7}, {6, 5}})},
        {{"--refuse", "0:127", "--refuse", "255:1"}, refusing({{0, 127}, {255, 1}})},
        {{"--refuse", "18:7", "--refuse", "18:16"}, refusing({{18, 16}})},
    };
    for (const FaultLine& line : kLines) {
        std::string error;
        const auto o = parseSimOptions(line.args, error);
        ASSERT_TRUE(o) << line.args[0] << ": " << error;
        EXPECT_EQ(o->faults, line.schedule) << line.args[0] << " " << line.args[1];
    }
}

TEST(SimOptions, FaultValuesOutOfShapeOrRangeAreRefusedWithWhatIsExpected) {
    const std::string count = " (expected K in 1..1000000)";
    const std::string spells = " (expected K:L, K in 1..1000000, L in 1..1000000)";
    const std::string refusal = " (expected CMD:CODE, CMD in 0..255, CODE in 1..127)";
    // Each count must lie in 1..1000000; --silent-after alone allows 0. A value too large to hold,
    // an empty value and a leading space are all refused with the same message as any other bad
    // value.
    const std::pair<std::vector<std::string>, std::string> kLines[] = {
        {{"--busy-every", "0"}, "bad value for --busy-every: 0" + count},
        {{"--noise-every", "1000001"}, "bad value for --noise-every: 1000001" + count},
        {{"--truncate-every", "-1"}, "bad value for --truncate-every: -1" + count},
        {{"--bad-checksum-every", "3x"}, "bad value for --bad-checksum-every: 3x" + count},
        {{"--busy-every", "99999999999999999999"},
         "bad value for --busy-every: 99999999999999999999" + count},
        {{"--busy-every", ""}, "bad value for --busy-every: " + count},
        {{"--silent-after", "-1"}, "bad value for --silent-after: -1 (expected N in 0..1000000)"},
        {{"--silence-spells", "5"}, "bad value for --silence-spells: 5" + spells},
        {{"--silence-spells", "5:0"}, "bad value for --silence-spells: 5:0" + spells},
        {{"--silence-spells", "5:3:1"}, "bad value for --silence-spells: 5:3:1" + spells},
        {{"--refuse", "256:7"}, "bad value for --refuse: 256:7" + refusal},
        {{"--refuse", "18:0"}, "bad value for --refuse: 18:0" + refusal},
        {{"--refuse", "18:128"}, "bad value for --refuse: 18:128" + refusal},
        {{"--refuse", ":7"}, "bad value for --refuse: :7" + refusal},
        {{"--refuse", "18:"}, "bad value for --refuse: 18:" + refusal},
        {{"--refuse", " 18:7"}, "bad value for --refuse:  18:7" + refusal},
        {{"--devices", "2", "--refuse"}, "--refuse needs a value"},
    };
    for (const auto& [args, expected] : kLines) {
        std::string error;
        EXPECT_FALSE(parseSimOptions(args, error)) << expected;
        EXPECT_EQ(error, expected);
    }
}

TEST(SimOptions, DescribesAFrameInHex) {
    FrameRecord r{1500, 2, true, false, {0xFF, 0x06, 0x0A}};
    // 1500 ms is printed as seconds with three decimals, then the device number and the bytes in
    // hex.
    EXPECT_EQ(describeFrame(r), "   1.500 s  device 2  FF 06 0A");
    // A device of -1 is printed as master.
    r.device = -1;
    r.collided = true;
    EXPECT_EQ(describeFrame(r), "   1.500 s  master    FF 06 0A  (sent over a reply, ignored)");
    r.checksumOk = false;
    // With both notes' conditions set, only the bad checksum note is shown.
    EXPECT_EQ(describeFrame(r), "   1.500 s  master    FF 06 0A  (bad checksum, ignored)");
}

}  // namespace
}  // namespace kvx::sim::test
