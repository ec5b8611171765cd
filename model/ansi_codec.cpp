#include "model/ansi_codec.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#include <cerrno>
#endif

namespace kvx {
namespace {

constexpr char kAnsiReplacement = '?';
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";  // U+FFFD
// Room for one character in any code page.
constexpr std::size_t kMaxCharBytes = 8;

// Length of the well-formed UTF-8 sequence at the start of text (no overlong
// forms, no surrogates, nothing above U+10FFFF), 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string EnvironmentCodePage() {
    const char* value = std::getenv(AnsiCodec::kEnvironmentVariable);
    if (value == nullptr || *value == '\0') {
        return std::string(AnsiCodec::kDefaultCodePage);
    }
    return value;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

#if defined(_WIN32)

namespace {

// Windows code page number of a name: "936", "CP936", "GBK", "UTF-8", ...;
// 0 when the name means nothing here.
UINT CodePageNumber(std::string_view name) {
    std::string upper;
    for (char c : name) {
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    if (upper == "GBK") {
        return 936;
    }
    if (upper == "UTF-8" || upper == "UTF8") {
        return CP_UTF8;
    }
    if (upper == "BIG5") {
        return 950;
    }
    if (upper == "SHIFT_JIS" || upper == "SJIS") {
        return 932;
    }
    std::string_view digits = upper;
    if (digits.substr(0, 2) == "CP") {
        digits.remove_prefix(2);
    }
    if (!AllDigits(digits) || digits.size() > 5) {
        return 0;
    }
    const UINT number = static_cast<UINT>(std::strtoul(std::string(digits).c_str(), nullptr, 10));
    return IsValidCodePage(number) ? number : 0;
}

// The platform's converter between UTF-8 and the code page.
class Converter {
  public:
    std::string name;
    UINT codePage = 936;

    explicit Converter(std::string_view requested) {
        UINT number = CodePageNumber(requested);
        if (number == 0) {
            number = 936;
            requested = AnsiCodec::kDefaultCodePage;
        }
        codePage = number;
        name = std::string(requested);
    }

    bool usable() const { return true; }

    // The code page bytes of one UTF-8 character; 0 when it has none.
    std::size_t encodeOne(std::string_view utf8Char, char (&out)[kMaxCharBytes]) {
        wchar_t wide[2];
        const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Char.data(),
                                              static_cast<int>(utf8Char.size()), wide, 2);
        if (units <= 0) {
            return 0;
        }
        BOOL usedDefault = FALSE;
        const int bytes = WideCharToMultiByte(codePage, 0, wide, units, out, kMaxCharBytes, nullptr,
                                              codePage == CP_UTF8 ? nullptr : &usedDefault);
        if (bytes <= 0 || usedDefault) {
            return 0;
        }
        return static_cast<std::size_t>(bytes);
    }

    // A byte that starts no character, or a character cut off at the end,
    // becomes U+FFFD as with iconv; left to the system it would be '?' or a
    // code page's own default character.
    std::string decode(std::string_view ansi) {
        std::string utf8;
        while (!ansi.empty()) {
            wchar_t wide[2];
            const int units = decodeFirst(ansi, wide);
            if (units <= 0) {
                utf8.append(kUtf8Replacement);
                ansi.remove_prefix(1);
                continue;
            }
            char out[kMaxCharBytes];
            const int bytes =
                WideCharToMultiByte(CP_UTF8, 0, wide, units, out, sizeof out, nullptr, nullptr);
            utf8.append(out, static_cast<std::size_t>(std::max(bytes, 0)));
        }
        return utf8;
    }

  private:
    // The UTF-16 units of the character `ansi` starts with, which is then
    // taken off its front; 0 when no character of up to four bytes starts there.
    int decodeFirst(std::string_view& ansi, wchar_t (&wide)[2]) const {
        const std::size_t longest = std::min<std::size_t>(ansi.size(), 4);
        for (std::size_t length = 1; length <= longest; ++length) {
            const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, ansi.data(),
                                                  static_cast<int>(length), wide, 2);
            if (units > 0) {
                ansi.remove_prefix(length);
                return units;
            }
        }
        return 0;
    }
};

}  // namespace

#else

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// iconv's name of a code page: Windows numbers become "CP" numbers.
std::string IconvName(std::string_view name) {
    if (AllDigits(name)) {
        return "CP" + std::string(name);
    }
    return std::string(name);
}

// The platform's converter between UTF-8 and the code page.
class Converter {
  public:
    std::string name;
    iconv_t toAnsi = kNoConverter;
    iconv_t fromAnsi = kNoConverter;

    explicit Converter(std::string_view requested) {
        if (!open(requested)) {
            open(AnsiCodec::kDefaultCodePage);
        }
    }

    ~Converter() { close(); }

    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool open(std::string_view requested) {
        close();
        const std::string iconvName = IconvName(requested);
        toAnsi = iconv_open(iconvName.c_str(), "UTF-8");
        fromAnsi = iconv_open("UTF-8", iconvName.c_str());
        name = std::string(requested);
        if (usable()) {
            return true;
        }
        close();
        return false;
    }

    void close() {
        if (toAnsi != kNoConverter) {
            iconv_close(toAnsi);
        }
        if (fromAnsi != kNoConverter) {
            iconv_close(fromAnsi);
        }
        toAnsi = kNoConverter;
        fromAnsi = kNoConverter;
    }

    bool usable() const { return toAnsi != kNoConverter && fromAnsi != kNoConverter; }

    // The code page bytes of one UTF-8 character; 0 when it has none.
    std::size_t encodeOne(std::string_view utf8Char, char (&out)[kMaxCharBytes]) {
        if (!usable()) {
            const bool ascii = utf8Char.size() == 1;
            out[0] = utf8Char[0];
            return ascii ? 1 : 0;
        }
        iconv(toAnsi, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(utf8Char.data());
        std::size_t inLeft = utf8Char.size();
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        if (iconv(toAnsi, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0) {
            return 0;
        }
        return sizeof out - outLeft;
    }

    std::string decode(std::string_view ansi) {
        std::string utf8;
        if (!usable()) {
            for (char c : ansi) {
                if (static_cast<unsigned char>(c) < 0x80) {
                    utf8.push_back(c);
                } else {
                    utf8.append(kUtf8Replacement);
                }
            }
            return utf8;
        }
        iconv(fromAnsi, nullptr, nullptr, nullptr, nullptr);
        // Four UTF-8 bytes per input byte cover every code page; grow if not.
        utf8.resize(ansi.size() * 4 + 16);
        std::size_t used = 0;
        char* in = const_cast<char*>(ansi.data());
        std::size_t inLeft = ansi.size();
        while (inLeft > 0) {
            char* outPtr = utf8.data() + used;
            std::size_t outLeft = utf8.size() - used;
            const std::size_t result = iconv(fromAnsi, &in, &inLeft, &outPtr, &outLeft);
            used = utf8.size() - outLeft;
            if (result != static_cast<std::size_t>(-1)) {
                break;
            }
            if (errno == E2BIG) {
                utf8.resize(utf8.size() * 2);
                continue;
            }
            // A byte that starts no character, or a character cut off at the
            // end: replace that byte and go on after it.
            iconv(fromAnsi, nullptr, nullptr, nullptr, nullptr);
            if (utf8.size() - used < kUtf8Replacement.size()) {
                utf8.resize(utf8.size() * 2);
            }
            utf8.replace(used, kUtf8Replacement.size(), kUtf8Replacement);
            used += kUtf8Replacement.size();
            ++in;
            --inLeft;
        }
        utf8.resize(used);
        return utf8;
    }
};

}  // namespace

#endif

// The converter keeps conversion state between the calls of one text, so
// each direction is used by one thread at a time.
struct AnsiCodec::Impl {
    explicit Impl(std::string_view codePage) : converter(codePage) {
        // Most texts are plain ASCII, which most code pages keep byte for
        // byte: those characters need no converter call either way. Asked
        // once, of the converter itself, as some code pages give a few of
        // them other bytes, and a stateful one takes its shifts apart.
        for (unsigned char c = 0; c < asciiKept.size(); ++c) {
            char bytes[kMaxCharBytes];
            const char character = static_cast<char>(c);
            const std::string_view alone(&character, 1);
            asciiKept[c] = converter.encodeOne(alone, bytes) == 1 && bytes[0] == character &&
                           converter.decode(alone) == alone;
        }
    }

    bool isKeptAscii(char c) const {
        const auto byte = static_cast<unsigned char>(c);
        return byte < asciiKept.size() && asciiKept[byte];
    }

    Converter converter;
    std::bitset<0x80> asciiKept;  // the same byte in the code page and in UTF-8, both ways
    std::mutex toAnsiMutex;
    std::mutex fromAnsiMutex;
};

AnsiCodec::AnsiCodec() : AnsiCodec(EnvironmentCodePage()) {}

AnsiCodec::AnsiCodec(std::string_view codePage) : impl_(std::make_unique<Impl>(codePage)) {}

AnsiCodec::~AnsiCodec() = default;

const std::string& AnsiCodec::codePage() const {
    return impl_->converter.name;
}

bool AnsiCodec::usable() const {
    return impl_->converter.usable();
}

std::string AnsiCodec::toAnsi(std::string_view utf8) const {
    return toAnsi(utf8, std::numeric_limits<std::size_t>::max());
}

std::string AnsiCodec::toAnsi(std::string_view utf8, std::size_t maxBytes) const {
    const std::lock_guard<std::mutex> lock(impl_->toAnsiMutex);
    std::string ansi;
    ansi.reserve(std::min(utf8.size(), maxBytes));
    std::size_t pos = 0;
    // One character at a time, so that a character that does not fit whole
    // ends the text instead of leaving half of it behind.
    while (pos < utf8.size()) {
        char bytes[kMaxCharBytes];
        std::size_t count = 0;
        std::size_t length = Utf8SequenceLength(utf8.substr(pos));
        if (impl_->isKeptAscii(utf8[pos])) {
            bytes[0] = utf8[pos];
            count = 1;
        } else if (length == 0) {
            length = 1;  // a broken sequence: replace its first byte
        } else {
            count = impl_->converter.encodeOne(utf8.substr(pos, length), bytes);
        }
        if (count == 0) {
            bytes[0] = kAnsiReplacement;
            count = 1;
        }
        if (count > maxBytes - ansi.size()) {
            break;
        }
        ansi.append(bytes, count);
        pos += length;
    }
    return ansi;
}

std::string AnsiCodec::fromAnsi(std::string_view ansi) const {
    // Each of these bytes alone is itself, and none of them starts a
    // double-byte character or a shift: together they are themselves too.
    if (std::all_of(ansi.begin(), ansi.end(), [&](char c) { return impl_->isKeptAscii(c); })) {
        return std::string(ansi);
    }
    const std::lock_guard<std::mutex> lock(impl_->fromAnsiMutex);
    return impl_->converter.decode(ansi);
}

}  // namespace kvx
