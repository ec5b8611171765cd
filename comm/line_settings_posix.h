#pragma once

#include <sys/types.h>
#include <termios.h>

namespace kvx {

// The HART line on top of the driver's current settings: 1200 baud, 8 data
// bits, odd parity checked on reception, two stop bits, raw bytes both ways,
// no flow control, modem status lines ignored.
termios HartLineSettings(const termios& current);

// Whether settings read back from the driver hold the HART line. A
// pseudo-terminal cannot hold parity (its driver clears the bit, and the C
// library then reports every later tcsetattr as failed), so parity is not
// asked of one; everything else is.
bool HoldsHartLine(const termios& readBack, bool pseudoTerminal);

// Whether a character device is the slave side of a Unix 98 pseudo-terminal.
bool IsPseudoTerminal(dev_t device);

}  // namespace kvx
