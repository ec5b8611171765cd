#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::cli {

constexpr std::int32_t kLastPollAddress = 15;

// --set-address without a number: the file's poll address.
constexpr std::int32_t kAddressFromFile = -1;

// The options' part of the help, with the exit statuses, made from the
// option table: those of `command` and of every command, or all of them
// for an empty `command`.
std::string OptionsText(std::string_view command = {});

// An option as the manual page and the shell completion name it.
struct OptionDescription {
    std::string_view name;  // "--port"
    char shortName;         // '\0' for none
    // What follows it ("PATH"); empty when nothing does, in brackets ("[N]")
    // when something may.
    std::string_view valueName;
    std::string_view help;
    bool forEveryCommand;
};

// The options `command` takes, its own and those of every command, in the
// table's order; every option for an empty `command`.
std::vector<OptionDescription> OptionsOf(std::string_view command = {});

struct Options {
    std::string command;
    std::vector<std::string> arguments;
    std::string port;
    std::int32_t address = 0;
    std::vector<std::int32_t> addresses;  // every --address, in order
    std::int32_t first = 0;
    std::int32_t last = kLastPollAddress;
    std::string output;
    std::string trace;
    std::int32_t count = 10;
    std::optional<double> measured;
    // --set-address: the poll address a download gives the gateway
    // (kAddressFromFile: the file's); none keeps the gateway's own.
    std::optional<std::int32_t> setAddress;
    // download --set KEY=VALUE, in order: values that differ per device.
    std::vector<std::string> assignments;
    bool verify = false;
    bool all = false;
    bool changedOnly = false;
    bool exitLoopTest = false;
    // modbus read: coils or discrete inputs instead of holding registers.
    bool coils = false;
    bool discrete = false;
    // modbus read: CSV lines (a header first) instead of text.
    bool csv = false;
    // modbus order: the device variable whose register pair is judged, and
    // the byte order to give the gateway ("2301"), empty to only show.
    std::optional<std::int32_t> deviceVariable;
    std::string applyOrder;
    // modbus find: the holding register each try reads, the slave addresses
    // to try, and the line settings to try as given ("9600,19200", "all");
    // an empty list tries the gateway's present one.
    std::optional<std::int32_t> registerAddress;
    std::uint32_t firstSlave = 1;
    std::uint32_t lastSlave = 247;
    std::string bauds;  // --serial
    std::string parities;
    std::string stopBits;
    // modbus find: the gateway keeps the settings found.
    bool keep = false;
    // report: who and what the report is for.
    std::string site;
    std::string customer;
    std::string technician;
    std::string instrumentSerial;
    bool demo = false;
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// The poll address `text` names, 0 to 15; nothing for any other text.
std::optional<std::int32_t> PollAddress(std::string_view text);

// False, with the reason on standard error, for arguments kvxctl cannot take.
bool ParseArguments(std::span<const std::string> args, Options& options);

}  // namespace kvx::cli
