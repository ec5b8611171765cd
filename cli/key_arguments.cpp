/*
 * Turns parameter keys from the command line into parameter-table rows, and KEY=VALUE arguments
 * into assignments. Each stops at the first bad argument and prints the refusal on standard error.
 * ParseAssignments splits every argument and resolves all the keys through RowsOfKeys. It then
 * refuses rows that are read-only or have no usable write command. StoreAssignments passes the
 * resulting row/value pairs to StoreTypedValues in one call. ParamKeyNames supplies the candidates
 * for the closest-key hint.
 */
#include "cli/key_arguments.h"

#include <iostream>
#include <string_view>

#include "cli/suggestion.h"
#include "model/param_keys.h"
#include "model/param_table.h"
#include "model/per_device_values.h"

namespace kvx::cli {
namespace {

std::vector<std::string_view> ParamKeyNames() {
    // Built once, on the first call. The views returned below point into this static vector, so
    // they stay valid for the life of the program. Rows with an empty key are left out, so they
    // are never suggested.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all;
        for (std::size_t row = 0; row < ParamRows().size(); ++row) {
            if (std::string key = ParamKey(row); !key.empty()) {
                all.push_back(std::move(key));
            }
        }
        return all;
    }();
    return {keys.begin(), keys.end()};
}

}  // namespace

std::optional<std::vector<std::size_t>> RowsOfKeys(const std::vector<std::string>& keys,
                                                   const char* command) {
    std::vector<std::size_t> rows;
    for (const std::string& key : keys) {
        const std::optional<std::size_t> row = RowOfKey(key);
        if (!row) {
            // Stops at the first unknown key and drops the rows already found, so the caller gets
            // all the rows or none.
            std::cerr << "kvxctl " << command << ": no parameter " << key
                      << DidYouMean(key, ParamKeyNames()) << " (kvxctl params lists them)\n";
            return std::nullopt;
        }
        rows.push_back(*row);
    }
    return rows;
}

std::optional<std::vector<Assignment>> ParseAssignments(const std::vector<std::string>& arguments,
                                                        const char* command) {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    for (const std::string& argument : arguments) {
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c", and "k=" gives an
        // empty value. An argument with no '=' ends the whole parse.
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            std::cerr << "kvxctl " << command << ": " << argument << " is no KEY=VALUE\n";
            return std::nullopt;
        }
        keys.push_back(argument.substr(0, equals));
        values.push_back(argument.substr(equals + 1));
    }
    // Keys are resolved only after every argument has been split. So a missing '=' late in the
    // list is reported before an unknown key earlier in it.
    const std::optional<std::vector<std::size_t>> rows = RowsOfKeys(keys, command);
    if (!rows) {
        return std::nullopt;
    }
    std::vector<Assignment> assignments;
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const ParamBinding& binding = ParamTable[(*rows)[i]];
        // Refuses rows marked read-only and rows whose write command is 0 or 255. keys[i] and
        // values[i] line up with (*rows)[i] because RowsOfKeys keeps the given order.
        if (binding.readOnly || binding.writeCmd == 0 || binding.writeCmd == 255) {
            std::cerr << "kvxctl " << command << ": " << keys[i] << " (" << binding.label
                      << ") is read from the device, not written\n";
            return std::nullopt;
        }
        assignments.push_back({(*rows)[i], keys[i], values[i]});
    }
    return assignments;
}

bool StoreAssignments(const std::vector<Assignment>& assignments, StorageBlocks& blocks,
                      const AnsiCodec& codec, const char* command) {
    std::vector<TypedValue> values;
    for (const Assignment& assignment : assignments) {
        values.push_back({assignment.row, assignment.value});
    }
    // All the values go to StoreTypedValues together. On a refusal only its text is printed, and
    // false is returned.
    if (const std::optional<ValueRefusal> refusal =
            StoreTypedValues(values, blocks, codec, Language::English)) {
        std::cerr << "kvxctl " << command << ": " << refusal->text << '\n';
        return false;
    }
    return true;
}

}  // namespace kvx::cli
