// The COM port list as Windows keeps it: the values under
// HKLM\Hardware\DeviceMap\SerialComm, one per port the drivers announce.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm/port_list.h"

namespace kvx {
namespace {

// The key is relative to HKEY_LOCAL_MACHINE; the doubled backslashes are C++ escapes for single
// registry separators.
constexpr const wchar_t* kSerialCommKey = L"Hardware\\DeviceMap\\SerialComm";

// Values added for the test, removed with the object.
class SerialCommValues {
  public:
    // Opens the key, or creates it as volatile; REG_OPTION_VOLATILE is ignored when the key
    // already exists. ok_ records whether values can be written, which the test checks before
    // adding any.
    SerialCommValues() {
        ok_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) == ERROR_SUCCESS;
    }
    ~SerialCommValues() {
        // Without an open key there is nothing to delete or close.
        if (!ok_) {
            return;
        }
        // Only names whose write succeeded are removed.
        for (const std::wstring& name : added_) {
            RegDeleteValueW(key_, name.c_str());
        }
        RegCloseKey(key_);
    }
    SerialCommValues(const SerialCommValues&) = delete;
    SerialCommValues& operator=(const SerialCommValues&) = delete;

    bool ok() const { return ok_; }
    void AddText(const std::wstring& name, const std::wstring& port) {
        // REG_SZ sizes count bytes including the terminating null: "COM27" takes (5 + 1) * 2 = 12
        // bytes.
        const DWORD bytes = static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t));
        Add(name, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()), bytes);
    }
    void AddNumber(const std::wstring& name, DWORD number) {
        Add(name, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }

  private:
    // Every write goes through here, so each successful name is remembered for the destructor.
    void Add(const std::wstring& name, DWORD type, const BYTE* data, DWORD bytes) {
        if (RegSetValueExW(key_, name.c_str(), 0, type, data, bytes) == ERROR_SUCCESS) {
            added_.push_back(name);
        }
    }

    HKEY key_ = nullptr;
    bool ok_ = false;
    std::vector<std::wstring> added_;
};

// Keeps the entries of ports that appear in wanted, in the order of ports, so other ports on the
// machine drop out and only the test's entries reach the order check.
std::vector<std::string> Only(const std::vector<std::string>& ports,
                              const std::vector<std::string>& wanted) {
    std::vector<std::string> kept;
    std::copy_if(ports.begin(), ports.end(), std::back_inserter(kept),
                 [&](const std::string& port) {
                     return std::find(wanted.begin(), wanted.end(), port) != wanted.end();
                 });
    return kept;
}

TEST(ComPortListWin32, ReadsTheRegistrysPortsInAscendingOrder) {
    SerialCommValues values;
    if (!values.ok()) {
        GTEST_SKIP() << "the SerialComm key cannot be written here (no administrator rights)";
    }
    values.AddText(L"\\Device\\KvxTestSerial201", L"COM201");
    values.AddText(L"\\Device\\KvxTestSerial27", L"COM27");
    values.AddText(L"\\Device\\KvxTestUsb9", L"COM9");
    // Neither a COM port's name nor text: not listed.
    values.AddText(L"\\Device\\KvxTestParallel", L"LPT198");
    values.AddNumber(L"\\Device\\KvxTestNumber", 199);

    const std::vector<std::string> ports = EnumerateComPorts();

    // Ascending means by port number: COM9, COM27, COM201. A plain text sort would give COM201,
    // COM27, COM9.
    EXPECT_EQ(Only(ports, {"COM9", "COM27", "COM201", "LPT198", "COM199", "199"}),
              (std::vector<std::string>{"COM9", "COM27", "COM201"}));
}

}  // namespace
}  // namespace kvx
