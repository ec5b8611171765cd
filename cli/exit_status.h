#pragma once

namespace kvx::cli {

// kvxctl's exit statuses.
constexpr int kDone = 0;
constexpr int kIncomplete = 1;  // refused, or a read that did not bring everything
constexpr int kUsage = 2;
constexpr int kNoDevice = 3;  // no port, no device, communication lost

constexpr int kInterrupted = 130;  // as a shell reports a program ended by Ctrl-C

}  // namespace kvx::cli
