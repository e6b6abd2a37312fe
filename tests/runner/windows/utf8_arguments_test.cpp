#include "runner/windows/utf8_arguments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace virel::runner {
namespace {

struct ArgumentsCase {
    const char* name;
    std::wstring commandLine;
    std::vector<std::string> expected;
};

void PrintTo(const ArgumentsCase& value, std::ostream* out) { *out << value.name; }

class Utf8ArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(Utf8ArgumentsTest, SplitsSkipsTheProgramAndConverts) {
    EXPECT_EQ(utf8Arguments(GetParam().commandLine.c_str()), GetParam().expected);
}

const std::wstring kLongArgument(40000, L'a');
// An unpaired surrogate between letters: not valid UTF-16.
const std::wstring kLoneSurrogate = std::wstring(L"x") + wchar_t(0xD800) + L"y";

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Utf8ArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"GreekWithBlank", L"virel.exe \"\u03B1 b\"", {"\xCE\xB1 b"}},
        ArgumentsCase{"Chinese", L"virel.exe \u4E2D\u6587", {"\xE4\xB8\xAD\xE6\x96\x87"}},
        ArgumentsCase{"EmptyArgument", L"virel.exe \"\" next", {"", "next"}},
        ArgumentsCase{"ProgramOnly", L"\"C:\\Program Files\\Velmora\\virel.exe\"", {}},
        ArgumentsCase{"UnpairedSurrogateIsEmptyNeighboursKeepOrder",
                      L"virel.exe before " + kLoneSurrogate + L" after",
                      {"before", "", "after"}},
        // The platform's quoting rules: 2n backslashes before a quote give n and the quote delimits; 2n+1 give
        // n and a literal quote; backslashes elsewhere are literal.
        ArgumentsCase{"QuotedWords", L"virel.exe \"abc\" d e", {"abc", "d", "e"}},
        ArgumentsCase{"BackslashesAndQuotes", L"virel.exe a\\\\b d\"e f\"g h", {"a\\\\b", "de fg", "h"}},
        ArgumentsCase{"EscapedQuote", L"virel.exe a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
        ArgumentsCase{"EvenBackslashesBeforeQuote", L"virel.exe a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
        ArgumentsCase{
            "LongArgumentIsCutAt32767Units", L"virel.exe " + kLongArgument + L" z", {std::string(32767, 'a'), "z"}}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

TEST(Utf8Arguments, NoCommandLineGivesNoArguments) { EXPECT_TRUE(utf8Arguments(nullptr).empty()); }

TEST(Utf8FromUtf16, MissingOrEmptyOrInvalidGivesEmpty) {
    EXPECT_EQ(utf8FromUtf16(nullptr), "");
    EXPECT_EQ(utf8FromUtf16(L""), "");
    const wchar_t lowAlone[] = {L'a', wchar_t(0xDC00), L'\0'};
    EXPECT_EQ(utf8FromUtf16(lowAlone), "");
}

TEST(Utf8FromUtf16, SurrogatePairBecomesFourBytes) {
    const wchar_t pair[] = {wchar_t(0xD83D), wchar_t(0xDE00), L'\0'};  // U+1F600
    EXPECT_EQ(utf8FromUtf16(pair), "\xF0\x9F\x98\x80");
}

TEST(Utf8FromUtf16, CutThroughAPairAtTheLimitIsInvalid) {
    // Unit 32767 is the second half of a pair: the first 32767 units end in a lone high surrogate.
    std::wstring text(32766, L'a');
    text += wchar_t(0xD83D);
    text += wchar_t(0xDE00);
    EXPECT_EQ(utf8FromUtf16(text.c_str()), "");
}

}  // namespace
}  // namespace virel::runner
