#pragma once

#include <string_view>

namespace kvx::cli {

// kvxctl's exit statuses.
constexpr int kDone = 0;
constexpr int kIncomplete = 1;  // refused, or a read that did not bring everything
constexpr int kUsage = 2;
constexpr int kNoDevice = 3;  // no port, no device, communication lost

constexpr int kInterrupted = 130;  // as a shell reports a program ended by Ctrl-C

// What each status means, for the help and the manual page.
struct ExitStatusMeaning {
    int status;
    std::string_view meaning;
};

constexpr ExitStatusMeaning kExitStatusMeanings[] = {
    {kDone, "done"},
    {kIncomplete, "refused or incomplete"},
    {kUsage, "usage"},
    {kNoDevice, "no port or device"},
    {kInterrupted, "interrupted"},
};

}  // namespace kvx::cli
