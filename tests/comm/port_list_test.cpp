/*
 * Tests the port-listing helpers. PortNumber reads a number from a name's first digit on, and
 * InsertPortByNumber uses that number to keep a growing list in order. Two name filters decide
 * which Windows names and which Unix device names count as serial ports. AddUserPort puts a chosen
 * port at the front, and on Unix EnumerateComPorts is checked against the device nodes that really
 * exist.
 */
#include "comm/port_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kvx {
namespace {

TEST(PortNumber, CountsFromTheFirstDigitOn) {
    struct Case {
        const char* name;
        std::uint64_t number;
    };
    // Names without any digit give 0. In the last case 'A' is 17 above '0', so "COM1A" reads as 1
    // × 10 + 17 = 27 rather than 1.
    const Case cases[] = {
        {"COM1", 1},
        {"COM10", 10},
        {"COM255", 255},
        {"COM", 0},
        {"", 0},
        {"/dev/ttyUSB3", 3},
        {"/dev/pts/12", 12},
        // Every character after the first digit counts, digit or not.
        {"COM1A", 1 * 10 + ('A' - '0')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortNumber(c.name), c.number) << c.name;
    }
}

// Inserts the names one at a time into an empty list, so the result shows the order that
// InsertPortByNumber alone keeps.
std::vector<std::string> Inserted(const std::vector<std::string>& found) {
    std::vector<std::string> ports;
    for (const std::string& name : found) {
        InsertPortByNumber(ports, name);
    }
    return ports;
}

TEST(InsertPortByNumber, KeepsAscendingPortNumbers) {
    using List = std::vector<std::string>;
    struct Case {
        List found;
        List listed;
    };
    // Numbers compare as numbers: COM2 (2) comes before COM12 (12), where a string sort would put
    // "COM12" first. In the Unix case ttyS0 (0) goes after the two zeros found before it and ahead
    // of ttyS1 (1).
    const Case cases[] = {
        {{"COM10", "COM3", "COM1"}, {"COM1", "COM3", "COM10"}},
        {{"COM2", "COM12", "COM1", "COM21"}, {"COM1", "COM2", "COM12", "COM21"}},
        // Equal numbers keep the order they were found in.
        {{"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS0"},
         {"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS1"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Inserted(c.found), c.listed);
    }
}

// The prefix check is case-sensitive and needs all three letters; "COM" alone passes even though
// its number is 0.
TEST(IsComPortName, ListsOnlyNamesBeginningWithCom) {
    EXPECT_TRUE(IsComPortName("COM3"));
    EXPECT_TRUE(IsComPortName("COM"));
    EXPECT_FALSE(IsComPortName("CO"));
    EXPECT_FALSE(IsComPortName("com3"));
    EXPECT_FALSE(IsComPortName("CNCA0"));
    EXPECT_FALSE(IsComPortName("\\Device\\Serial0"));
}

// A known driver prefix must be followed by one or more digits and nothing else. Bare prefixes, a
// trailing letter or suffix, any leading character, and plain "tty" followed by digits are all
// rejected.
TEST(IsSerialDeviceName, ListsSerialDriversOnly) {
    const char* serial[] = {"ttyS0",   "ttyS31",  "ttyUSB0", "ttyACM12",
                            "ttyAMA0", "ttySAC2", "ttymxc1"};
    const char* other[] = {"tty",     "tty0", "tty63", "ttyS",      "ttyUSB",       "ttyS0x",
                           "console", "ptmx", "pts",   "ttyprintk", "ttyUSB0.lock", "xttyS0"};
    for (const char* name : serial) {
        EXPECT_TRUE(IsSerialDeviceName(name)) << name;
    }
    for (const char* name : other) {
        EXPECT_FALSE(IsSerialDeviceName(name)) << name;
    }
}

// A name already in the list is moved to the front, not added twice. A new name is put first, so
// the size grows to 4. An empty name changes nothing.
TEST(AddUserPort, PutsTheGivenPortFirstOnce) {
    std::vector<std::string> ports = {"/dev/ttyS0", "/dev/pts/4", "/dev/ttyUSB1"};

    AddUserPort(ports, "/dev/pts/4");
    EXPECT_EQ(ports, (std::vector<std::string>{"/dev/pts/4", "/dev/ttyS0", "/dev/ttyUSB1"}));

    AddUserPort(ports, "/dev/pts/7");
    EXPECT_EQ(ports.front(), "/dev/pts/7");
    EXPECT_EQ(ports.size(), 4u);

    AddUserPort(ports, "");
    EXPECT_EQ(ports.size(), 4u);
}

#ifndef _WIN32
// The result depends on the machine, and an empty list passes. substr(5) strips "/dev/" so that
// the base name goes through the same filter. Neighbours must never fall in PortNumber.
TEST(EnumerateComPorts, ListsExistingSerialDevicesInPortOrder) {
    const std::vector<std::string> ports = EnumerateComPorts();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        struct stat info {};
        EXPECT_EQ(stat(ports[i].c_str(), &info), 0) << ports[i];
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << ports[i];
        EXPECT_EQ(ports[i].rfind("/dev/", 0), 0u) << ports[i];
        EXPECT_TRUE(IsSerialDeviceName(ports[i].substr(5))) << ports[i];
        if (i > 0) {
            EXPECT_LE(PortNumber(ports[i - 1]), PortNumber(ports[i]));
        }
    }
}
#endif

}  // namespace
}  // namespace kvx
