#pragma once

#include <string>

namespace kvx {

// The local date and time now: "2026-12-13 09:40:12".
std::string LocalDateTime();
// The local date today: "2026-12-13".
std::string LocalDate();

}  // namespace kvx
