// The text rules the listing parsers and the windows build on, each from a table.

#include "TextRules.h"

#include "Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// Pins down trimming, ASCII case change, 1-based substring and search, splitting at a separator,
// and conversion of text to integers, by literal inputs and expected results. The cases share no
// state and can run in any order. Within the splitting case order matters, as each Fetch shortens
// the string the next one reads.
TEST(TextRules, TrimmingRemovesCodes0To32)
{
    // The explicit length keeps the leading NUL; built from the literal alone, the string would
    // end there and be empty.
    const std::string controls = std::string("\0\t\r\n\x1f ", 6);
    EXPECT_EQ(text::Trim(controls + "a b" + controls), "a b");
    EXPECT_EQ(text::TrimLeft(controls + "a "), "a ");
    EXPECT_EQ(text::TrimRight(" a" + controls), " a");
    EXPECT_EQ(text::Trim("\x21x\x7f"), "\x21x\x7f");
    EXPECT_EQ(text::Trim(controls), "");
    EXPECT_EQ(text::UpperCase("abz\xe4-AZ"), "ABZ\xe4-AZ");
    EXPECT_EQ(text::LowerCase("ABZ\xc4-az"), "abz\xc4-az");
}

TEST(TextRules, CopyPosAndFetch)
{
    EXPECT_EQ(text::Copy("abcdef", 1, 2), "ab");
    EXPECT_EQ(text::Copy("abcdef", 5, 10), "ef");
    EXPECT_EQ(text::Copy("abcdef", 7, 1), "");
    // Index 0 reads like index 1.
    EXPECT_EQ(text::Copy("abcdef", 0, 2), "ab");
    EXPECT_EQ(text::Copy("abcdef", 3), "cdef");
    EXPECT_EQ(text::Copy("abcdef", 2, 0), "");

    EXPECT_EQ(text::Pos("cd", "abcdcd"), 3u);
    // The search starts at position 4, yet the result still counts from the start of the string.
    EXPECT_EQ(text::Pos("cd", "abcdcd", 4), 5u);
    EXPECT_EQ(text::Pos("x", "abc"), 0u);
    EXPECT_EQ(text::Pos("", "abc"), 0u);
    EXPECT_EQ(text::Pos("A", "abc"), 0u);

    std::string work = "a  b";
    EXPECT_EQ(text::Fetch(work, " "), "a");
    // Only one separator is removed, so the second blank stays in the rest.
    EXPECT_EQ(work, " b");
    work = "12:30:45";
    EXPECT_EQ(text::Fetch(work, ":"), "12");
    EXPECT_EQ(text::Fetch(work, ":"), "30");
    // With no separator left, Fetch hands over the whole rest and empties the string.
    EXPECT_EQ(text::Fetch(work, ":"), "45");
    EXPECT_EQ(work, "");
    EXPECT_EQ(text::Fetch(work, ":"), "");
    work = "a/b";
    EXPECT_EQ(text::Fetch(work, ""), "a/b");
    EXPECT_EQ(work, "");
}

TEST(TextRules, IntegersWithADefault)
{
    const std::vector<std::pair<std::string, int32_t>> cases{
        {"0", 0},
        {"1234", 1234},
        {"  42", 42},
        {"-7", -7},
        {"+7", 7},
        {"007", 7},
        {"$ff", 255},
        {"x1A", 26},
        {"0x10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", -99},
        {"99999999999999999999", -99},
        {"", -99},
        {" ", -99},
        {"-", -99},
        {"$", -99},
        {"0x", -99},
        {"12 ", -99},
        {"1,234", -99},
        {"12a", -99},
        {"1.5", -99},
        {"ab", -99},
    };
    // No row holds -99 as a number, so that result can only mean the text was refused.
    for (const auto &[in, out] : cases)
        EXPECT_EQ(text::StrToIntDef(in, -99), out) << "'" << in << "'";

    EXPECT_EQ(text::StrToInt64Def("5000000000", -1), 5000000000);
    EXPECT_EQ(text::StrToInt64Def("9223372036854775807", -1), INT64_MAX);
    EXPECT_EQ(text::StrToInt64Def("-9223372036854775808", -1), INT64_MIN);
    EXPECT_EQ(text::StrToInt64Def("9223372036854775808", -1), -1);
    EXPECT_EQ(text::StrToInt64Def("1234567", -1), 1234567);

    EXPECT_EQ(text::StrToInt("12"), 12);
    try {
        text::StrToInt("1x");
        ADD_FAILURE() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'1x' is not a valid integer value");
    }
}

} // namespace
