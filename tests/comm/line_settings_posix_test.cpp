/*
 * Checks the HART serial line settings from three sides. HartLineSettings must turn a cooked
 * terminal into settings that HoldsHartLine accepts on either device kind. HoldsHartLine must
 * judge, for each device kind, which settings a read-back has to keep showing. IsPseudoTerminal
 * must tell pseudo-terminal slaves from other tty devices by their major number alone.
 */
#include "comm/line_settings_posix.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <functional>

namespace kvx {
namespace {

// What a terminal starts as: cooked, echoing, 38400 baud, no parity.
termios CookedTerminal() {
    // Every mode the line settings must undo is set here: CR translation, XON/XOFF, output
    // processing, canonical input and echo. It also starts with 7 data bits, 38400 baud and no
    // CLOCAL, so a conversion that leaves any of them behind fails the checks below.
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | BRKINT;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS7 | CREAD | HUPCL;
    cooked.c_lflag = ISIG | ICANON | ECHO | ECHOE | IEXTEN;
    cfsetispeed(&cooked, B38400);
    cfsetospeed(&cooked, B38400);
    return cooked;
}

TEST(HartLineSettings, AreHeldOnAnyDevice) {
    const termios line = HartLineSettings(CookedTerminal());
    EXPECT_TRUE(HoldsHartLine(line, false));
    EXPECT_TRUE(HoldsHartLine(line, true));
    // VMIN and VTIME both 0 make a read return at once with whatever bytes are queued, even none.
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
}

TEST(HoldsHartLine, DecidesPerDeviceKindWhatMustBeReadBack) {
    struct Case {
        const char* change;
        std::function<void(termios&)> apply;
        bool heldBySerialDevice;
        bool heldByPseudoTerminal;
    };
    // Only the two parity cases differ by device kind: a pseudo-terminal is not held to parity
    // being enabled or checked. PARODD, CSTOPB, the data size, the speed, CLOCAL, no flow control
    // and the raw modes are required of both kinds.
    const Case cases[] = {
        {"unchanged", [](termios&) {}, true, true},
        {"parity dropped", [](termios& t) { t.c_cflag &= ~PARENB; }, false, true},
        {"parity not checked", [](termios& t) { t.c_iflag &= ~INPCK; }, false, true},
        {"even parity", [](termios& t) { t.c_cflag &= ~PARODD; }, false, false},
        {"one stop bit", [](termios& t) { t.c_cflag &= ~CSTOPB; }, false, false},
        {"7 data bits", [](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS7; }, false, false},
        {"9600 baud", [](termios& t) { cfsetspeed(&t, B9600); }, false, false},
        {"hardware flow control", [](termios& t) { t.c_cflag |= CRTSCTS; }, false, false},
        {"software flow control", [](termios& t) { t.c_iflag |= IXON; }, false, false},
        {"canonical input", [](termios& t) { t.c_lflag |= ICANON; }, false, false},
        {"echo", [](termios& t) { t.c_lflag |= ECHO; }, false, false},
        {"output processing", [](termios& t) { t.c_oflag |= OPOST; }, false, false},
        {"carriage returns translated", [](termios& t) { t.c_iflag |= ICRNL; }, false, false},
        {"modem status obeyed", [](termios& t) { t.c_cflag &= ~CLOCAL; }, false, false},
    };
    // Each case starts from fresh line settings and changes exactly one thing, so a failure names
    // the single setting HoldsHartLine judged wrongly.
    for (const Case& c : cases) {
        termios readBack = HartLineSettings(CookedTerminal());
        c.apply(readBack);
        EXPECT_EQ(HoldsHartLine(readBack, false), c.heldBySerialDevice) << c.change;
        EXPECT_EQ(HoldsHartLine(readBack, true), c.heldByPseudoTerminal) << c.change;
    }
}

TEST(IsPseudoTerminal, KnowsUnix98SlavesByMajor) {
    // The minor number plays no part: 136/0 and 143/5 both count, while the other majors below do
    // not.
    EXPECT_TRUE(IsPseudoTerminal(makedev(136, 0)));
    EXPECT_TRUE(IsPseudoTerminal(makedev(143, 5)));
    EXPECT_FALSE(IsPseudoTerminal(makedev(4, 64)));   // ttyS0
    EXPECT_FALSE(IsPseudoTerminal(makedev(188, 0)));  // ttyUSB0
    EXPECT_FALSE(IsPseudoTerminal(makedev(166, 0)));  // ttyACM0
    EXPECT_FALSE(IsPseudoTerminal(makedev(5, 2)));    // ptmx
}

}  // namespace
}  // namespace kvx
