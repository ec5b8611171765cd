/*
 * Formats the current local time with strftime, using each platform's reentrant localtime call.
 */
#include "comm/local_time.h"

#include <ctime>

namespace kvx {

namespace {

std::string LocalTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // strftime returns 0 when its output does not fit in the 32 bytes, which gives an empty
    // string.
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

}  // namespace

std::string LocalDateTime() {
    return LocalTimeText("%Y-%m-%d %H:%M:%S");
}

std::string LocalDate() {
    return LocalTimeText("%Y-%m-%d");
}

}  // namespace kvx
