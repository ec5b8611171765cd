#include <windows.h>

#include <string>
#include <vector>

#include "comm/port_list.h"
#include "comm/win32_text.h"

namespace kvx {

namespace {

constexpr const wchar_t* kSerialCommKey = L"Hardware\\DeviceMap\\SerialComm";
constexpr DWORD kValueNameChars = 256;
constexpr DWORD kValueDataBytes = 256;

// A REG_SZ value's data as text; the stored terminator may be missing.
std::string PortNameFromData(const wchar_t* data, DWORD bytes) {
    std::wstring name(data, bytes / sizeof(wchar_t));
    const std::size_t end = name.find(L'\0');
    if (end != std::wstring::npos) {
        name.resize(end);
    }
    return Utf8FromWide(name);
}

}  // namespace

std::vector<std::string> EnumerateComPorts() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[kValueNameChars];
        DWORD valueNameChars = kValueNameChars;
        // wchar_t storage, so the bytes can be read back as UTF-16 text.
        wchar_t data[kValueDataBytes / sizeof(wchar_t)];
        DWORD dataBytes = kValueDataBytes;
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(key, index, valueName, &valueNameChars, nullptr, &type,
                                             reinterpret_cast<BYTE*>(data), &dataBytes);
        // A value too long for the buffers is skipped; any other failure ends the list.
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
            break;
        }
        if (status == ERROR_MORE_DATA || type != REG_SZ) {
            continue;
        }
        const std::string name = PortNameFromData(data, dataBytes);
        if (IsComPortName(name)) {
            InsertPortByNumber(ports, name);
        }
    }
    RegCloseKey(key);
    return ports;
}

}  // namespace kvx
