#pragma once

#include "cli/options.h"

namespace kvx::cli {

// The commands kvxctl runs, each given the parsed options, each returning
// its exit status; cli/command_table.cpp names them.

// device_commands.cpp: the ports, and a gateway read, written and watched.
int Ports(const Options& options);
int Scan(const Options& options);
// read, or with `named` get.
int Read(const Options& options);
int Get(const Options& options);
int Set(const Options& options);
int Monitor(const Options& options);

// file_commands.cpp: the parameters and saved files, and a file against a
// file or the gateway.
int Params(const Options& options);
int Show(const Options& options);
int Diff(const Options& options);
int Report(const Options& options);

// download_command.cpp: the batch download of a file into gateways.
int Download(const Options& options);

// procedure_commands.cpp: the loop current fixed or trimmed, the PV zeroed.
// loop-test, or with `zero` zero.
int Procedure(const Options& options, bool zero);
int Trim(const Options& options);

// modbus_command.cpp: the instrument's registers, coils and inputs read
// through the gateway's pass-through tests.
int Modbus(const Options& options);
int ModbusOrder(const Options& options);
// modbus_find_command.cpp: the instrument's slave address and line settings found.
int ModbusFind(const Options& options);

}  // namespace kvx::cli
