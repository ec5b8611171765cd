#include "comm/port_list.h"

#include <algorithm>
#include <array>

namespace kvx {

namespace {

// Device name stems of serial drivers; a port is a stem followed by its number.
constexpr std::array<std::string_view, 11> kSerialDeviceStems = {
    "ttyS",      // 8250/16550 UARTs
    "ttyUSB",    // USB serial converters
    "ttyACM",    // USB CDC modems
    "ttyAMA",    // ARM PrimeCell UARTs
    "ttymxc",    // i.MX UARTs
    "ttySAC",    // Samsung UARTs
    "ttyO",      // OMAP UARTs
    "ttyTHS",    // Tegra high-speed UARTs
    "ttyHS",     // Qualcomm high-speed UARTs
    "ttyMSM",    // Qualcomm UARTs
    "ttyXRUSB",  // Exar USB UARTs
};

constexpr std::string_view kComPrefix = "COM";

bool IsDigit(char character) {
    return character >= '0' && character <= '9';
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

}  // namespace

std::uint64_t PortNumber(std::string_view name) {
    const auto firstDigit = std::find_if(name.begin(), name.end(), IsDigit);
    std::uint64_t number = 0;
    for (auto it = firstDigit; it != name.end(); ++it) {
        number = number * 10 + static_cast<std::uint64_t>(static_cast<int>(*it) - '0');
    }
    return number;
}

void InsertPortByNumber(std::vector<std::string>& ports, const std::string& name) {
    const std::uint64_t number = PortNumber(name);
    const auto firstGreater =
        std::find_if(ports.begin(), ports.end(),
                     [number](const std::string& entry) { return PortNumber(entry) > number; });
    ports.insert(firstGreater, name);
}

bool IsComPortName(std::string_view name) {
    return name.size() >= kComPrefix.size() && name.substr(0, kComPrefix.size()) == kComPrefix;
}

bool IsSerialDeviceName(std::string_view name) {
    return std::any_of(kSerialDeviceStems.begin(), kSerialDeviceStems.end(),
                       [name](std::string_view stem) {
                           return name.substr(0, stem.size()) == stem &&
                                  AllDigits(name.substr(std::min(stem.size(), name.size())));
                       });
}

void AddUserPort(std::vector<std::string>& ports, const std::string& port) {
    if (port.empty()) {
        return;
    }
    ports.erase(std::remove(ports.begin(), ports.end(), port), ports.end());
    ports.insert(ports.begin(), port);
}

}  // namespace kvx
