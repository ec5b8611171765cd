#include "model/ansi_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kvx {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// The code page variable set, or removed with an empty value.
void SetCodePageVariable(const char* value) {
#if defined(_WIN32)
    _putenv_s(AnsiCodec::kEnvironmentVariable, value);
#else
    if (*value == '\0') {
        unsetenv(AnsiCodec::kEnvironmentVariable);
    } else {
        setenv(AnsiCodec::kEnvironmentVariable, value, 1);
    }
#endif
}

class EnvironmentCodePage : public testing::Test {
  protected:
    void TearDown() override { SetCodePageVariable(""); }
};

TEST_F(EnvironmentCodePage, DefaultsToGbk) {
    SetCodePageVariable("");
    AnsiCodec codec;
    EXPECT_EQ(codec.codePage(), "GBK");
    EXPECT_TRUE(codec.usable());
    EXPECT_EQ(codec.toAnsi("中"), "\xD6\xD0");
}

TEST_F(EnvironmentCodePage, OverriddenByTheEnvironment) {
    SetCodePageVariable("CP1252");
    AnsiCodec codec;
    EXPECT_EQ(codec.codePage(), "CP1252");
    EXPECT_EQ(codec.toAnsi("\u00E9"), "\xE9");
}

TEST_F(EnvironmentCodePage, UnknownNameFallsBackToGbk) {
    SetCodePageVariable("NO-SUCH-CODEPAGE");
    AnsiCodec codec;
    EXPECT_EQ(codec.codePage(), "GBK");
    EXPECT_EQ(codec.toAnsi("中"), "\xD6\xD0");
}

TEST(AnsiCodec, WindowsNumbersNameCodePages) {
    AnsiCodec codec("936");
    EXPECT_TRUE(codec.usable());
    EXPECT_EQ(codec.toAnsi("设备"), "\xC9\xE8\xB1\xB8");
}

TEST(AnsiCodec, RoundTripsThroughGbk) {
    const AnsiCodec codec("GBK");
    const char* texts[] = {
        "",
        "abc",
        "TAG-01",
        "消息",
        "设备变量0",
        "等百分比1\uFF1A25",
        "\u2103",
        "长位号 long tag",
        "KVX-2208配置文件",
    };
    for (const char* text : texts) {
        const std::string ansi = codec.toAnsi(text);
        EXPECT_EQ(codec.fromAnsi(ansi), text) << text;
    }
    EXPECT_EQ(codec.toAnsi("位号"), "\xCE\xBB\xBA\xC5");
    EXPECT_EQ(codec.fromAnsi("\xCE\xBB\xBA\xC5"), "位号");
}

TEST(AnsiCodec, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    const AnsiCodec codec("GBK");
    EXPECT_EQ(codec.toAnsi("a\U0001F600b"), "a?b");
    const AnsiCodec western("CP1252");
    EXPECT_EQ(western.toAnsi("x中y"), "x?y");
}

// Not every code page keeps ASCII as it is: EBCDIC gives even the letters
// other bytes.
TEST(AnsiCodec, AsciiTakesTheBytesOfItsCodePage) {
    const AnsiCodec ebcdic("037");
    ASSERT_TRUE(ebcdic.usable());
    EXPECT_EQ(ebcdic.toAnsi("A\\z"), "\xC1\xE0\xA9");
    EXPECT_EQ(ebcdic.fromAnsi("\xC1\xE0\xA9"), "A\\z");
}

#if !defined(_WIN32)
// A code page with shifts: "+" starts a run of base64, so plain letters
// after it are no longer themselves.
TEST(AnsiCodec, AShiftingCodePageKeepsItsShifts) {
    const AnsiCodec utf7("UTF-7");
    ASSERT_TRUE(utf7.usable());
    EXPECT_EQ(utf7.fromAnsi("+AGE-"), "a");
    EXPECT_EQ(utf7.fromAnsi("x+-y"), "x+y");
    EXPECT_EQ(utf7.fromAnsi(utf7.toAnsi("1+1")), "1+1");
}
#endif

TEST(AnsiCodec, BrokenUtf8BecomesQuestionMarks) {
    const AnsiCodec codec("GBK");
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"\xFF", "?"},
        {"a\xC3", "a?"},               // cut off at the end
        {"\xC0\x80", "??"},            // overlong
        {"\xED\xA0\x80z", "???z"},     // a surrogate
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
        {"\xE4\xB8", "??"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codec.toAnsi(c.input), c.expected);
    }
}

TEST(AnsiCodec, BytesThatAreNoCharacterBecomeTheReplacementCharacter) {
    const AnsiCodec codec("GBK");
    EXPECT_EQ(codec.fromAnsi("\xD6\xD0\x81"), "中" + kReplacement);  // lead byte at the end
    // 0x7F follows no lead byte: the lead byte alone is replaced.
    EXPECT_EQ(codec.fromAnsi("\x81\x7F"
                             "A"),
              kReplacement +
                  "\x7F"
                  "A");
    std::string broken;
    for (int i = 0; i < 500; ++i) {
        broken += "\x81\x7F";
    }
    EXPECT_EQ(codec.fromAnsi(broken).size(), 500 * (kReplacement.size() + 1));
#if !defined(_WIN32)
    // Windows' code page 936 gives 0xFF a character of its own; iconv's GBK none.
    EXPECT_EQ(codec.fromAnsi("\xFF"
                             "A"),
              kReplacement + "A");
#endif
}

TEST(AnsiCodec, CuttingToAFieldNeverSplitsADoubleByteCharacter) {
    const AnsiCodec codec("GBK");
    EXPECT_EQ(codec.toAnsi("中文", 3), "\xD6\xD0");
    EXPECT_EQ(codec.toAnsi("a中", 2), "a");
    EXPECT_EQ(codec.toAnsi("abc", 0), "");
    EXPECT_EQ(codec.toAnsi("位号abcd", 8),
              "\xCE\xBB\xBA\xC5"
              "abcd");
    // A character that does not fit ends the text; later ones are not squeezed in.
    EXPECT_EQ(codec.toAnsi("a中b", 2), "a");

    const std::string text = "长位号A消息B设备变量0";
    const std::string whole = codec.toAnsi(text);
    for (std::size_t limit = 0; limit <= whole.size() + 2; ++limit) {
        const std::string cut = codec.toAnsi(text, limit);
        EXPECT_LE(cut.size(), limit);
        EXPECT_EQ(whole.compare(0, cut.size(), cut), 0) << limit;
        EXPECT_GE(cut.size() + 1, std::min(limit, whole.size())) << limit;
        EXPECT_EQ(codec.fromAnsi(cut).find(kReplacement), std::string::npos) << limit;
    }
}

TEST(AnsiCodec, CuttingWorksForOtherMultiByteCodePages) {
    const AnsiCodec utf8("UTF-8");
    EXPECT_EQ(utf8.toAnsi("中文", 5), "中");
    const AnsiCodec big5("BIG5");
    EXPECT_EQ(big5.fromAnsi(big5.toAnsi("中文", 3)), "中");
}

// The worker and the user-interface thread convert at the same time.
TEST(AnsiCodec, ServesSeveralThreads) {
    const AnsiCodec codec("GBK");
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&codec, &failures, t] {
            for (int i = 0; i < 500; ++i) {
                const std::string text = "设备变量" + std::to_string(i);
                if (codec.fromAnsi(codec.toAnsi(text, 32)) != text) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace kvx
