/*
 * Builds and checks the termios settings for a HART line. HartLineSettings starts from the
 * driver's current settings and forces raw 1200-baud, 8-bit, odd-parity framing. HoldsHartLine
 * inspects the settings the driver reports back, and IsPseudoTerminal decides from the device's
 * major number whether the parity checks are relaxed.
 */
#include "comm/line_settings_posix.h"

#include <sys/sysmacros.h>

namespace kvx {

namespace {

// Unix 98 pseudo-terminal slaves use majors 136 to 143 (the kernel's device list).
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

constexpr tcflag_t kCookedInput =
    IGNBRK | BRKINT | PARMRK | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY;
constexpr tcflag_t kCookedLocal = ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN;

bool HasAll(tcflag_t flags, tcflag_t wanted) {
    return (flags & wanted) == wanted;
}
bool HasNone(tcflag_t flags, tcflag_t unwanted) {
    return (flags & unwanted) == 0;
}

}  // namespace

termios HartLineSettings(const termios& current) {
    termios line = current;
    line.c_iflag &= ~kCookedInput;
    // With INPCK set and both IGNPAR and PARMRK cleared, a received byte with a parity error is
    // read as zero.
    line.c_iflag |= INPCK;
    line.c_oflag &= ~OPOST;
    line.c_lflag &= ~kCookedLocal;
    // CSIZE is a field of several bits, so it is cleared before CS8 is set.
    line.c_cflag &= ~(CSIZE | CRTSCTS);
    line.c_cflag |= CS8 | PARENB | PARODD | CSTOPB | CREAD | CLOCAL;
    // The port is non-blocking; these keep a read from waiting even without it.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    cfsetispeed(&line, B1200);
    cfsetospeed(&line, B1200);
    return line;
}

bool HoldsHartLine(const termios& readBack, bool pseudoTerminal) {
    if (cfgetispeed(&readBack) != B1200 || cfgetospeed(&readBack) != B1200) {
        return false;
    }
    const tcflag_t cflag = readBack.c_cflag;
    if ((cflag & CSIZE) != CS8 || !HasAll(cflag, PARODD | CSTOPB | CREAD | CLOCAL) ||
        !HasNone(cflag, CRTSCTS)) {
        return false;
    }
    // Parity is demanded only of real ports; a pseudo-terminal passes with PARENB and INPCK
    // cleared.
    if (!pseudoTerminal && (!HasAll(cflag, PARENB) || !HasAll(readBack.c_iflag, INPCK))) {
        return false;
    }
    return HasNone(readBack.c_iflag, kCookedInput) && HasNone(readBack.c_oflag, OPOST) &&
           HasNone(readBack.c_lflag, kCookedLocal);
}

bool IsPseudoTerminal(dev_t device) {
    const unsigned deviceMajor = major(device);
    // A device with major 136 counts as a pseudo-terminal, while a UART with a major outside 136
    // to 143 does not.
    return deviceMajor >= kPtySlaveMajorFirst && deviceMajor <= kPtySlaveMajorLast;
}

}  // namespace kvx
