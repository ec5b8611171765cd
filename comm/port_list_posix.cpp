#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "comm/port_list.h"

namespace kvx {

namespace {

constexpr const char* kDeviceDir = "/dev/";
constexpr const char* kTtyClassDir = "/sys/class/tty/";

// The 8250 driver creates device nodes for UARTs that are not fitted; sysfs
// gives those the type 0 (unknown). Looked up without opening the device.
bool IsUnfittedUart(const std::string& name) {
    std::ifstream typeFile(kTtyClassDir + name + "/type");
    int type = -1;
    return typeFile >> type && type == 0;
}

bool IsCharacterDevice(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

std::vector<std::string> SerialDeviceNames() {
    std::vector<std::string> names;
    std::error_code error;
    // Error-code iteration: an unreadable /dev gives an empty list, never an exception.
    for (std::filesystem::directory_iterator it(kDeviceDir, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (IsSerialDeviceName(name)) {
            names.push_back(std::move(name));
        }
    }
    // Directory order is arbitrary; sorted names keep ports of equal number in a fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> EnumerateComPorts() {
    std::vector<std::string> ports;
    for (const std::string& name : SerialDeviceNames()) {
        const std::string path = kDeviceDir + name;
        if (IsCharacterDevice(path) && !IsUnfittedUart(name)) {
            InsertPortByNumber(ports, path);
        }
    }
    return ports;
}

}  // namespace kvx
