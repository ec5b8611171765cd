#pragma once

#include <string>
#include <vector>

namespace kvx::cli {

// The program's arguments in UTF-8, without the program's name. Windows hands
// a program its command line in UTF-16; taken from there, a file name in any
// script survives.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show the UTF-8 kvxctl writes (Windows' consoles start in
// the system's code page); nothing to do elsewhere.
void UseUtf8Console();

}  // namespace kvx::cli
