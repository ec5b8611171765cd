#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// Port number of a name, the key the port list is ordered by: from the first
// decimal digit on, number = number x 10 + (character - '0') for every
// remaining character; 0 when there is no digit. Wraps instead of overflowing.
std::uint64_t PortNumber(std::string_view name);

// Inserts a name after every entry whose number is smaller or equal and before
// the first greater one, so the list stays in ascending order of port number
// and equal numbers keep the order they were found in.
void InsertPortByNumber(std::vector<std::string>& ports, const std::string& name);

// Windows: a port name listed from the registry begins with "COM".
bool IsComPortName(std::string_view name);

// POSIX: a device name under /dev that is a serial port (ttyS0, ttyUSB0, ...).
bool IsSerialDeviceName(std::string_view name);

// Puts a port the user named (a simulator's pseudo-terminal, say) at the head
// of the list, where it is selected first; an entry already there moves.
void AddUserPort(std::vector<std::string>& ports, const std::string& port);

// The serial ports of this machine in ascending order of port number:
// Windows port names (COM3) or POSIX device paths (/dev/ttyUSB0).
std::vector<std::string> EnumerateComPorts();

}  // namespace kvx
