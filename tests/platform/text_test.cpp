// User text in messages: the escapes that keep control characters and bytes
// that are no UTF-8 off a terminal, for a text quoted by its message and for
// one that a message quotes in its own words.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

TEST(EscapedText, EscapesOnlyWhatIsNoPrintableUtf8)
{
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"0,33", "0,33"},
        {"  ,    ", "  ,    "},
        {"Gleitkommaüberlauf ½ € 𝄞", "Gleitkommaüberlauf ½ € 𝄞"},
        {std::string(300, 'x'), std::string(300, 'x')}, // never cut
        {"\x1b]0;title\a\x1b[31mred", "\\x1b]0;title\\x07\\x1b[31mred"},
        {"tab\there\nline\r", "tab\\x09here\\x0aline\\x0d"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b" "31m", "csi\\u009b31m"}, // a C1 control, as UTF-8
        {"\xc2\xa0", "\xc2\xa0"},                  // U+00A0 is no control
        {"bad\xff\xc3", "bad\\xff\\xc3"},          // no UTF-8, a sequence cut short
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},       // a surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(EscapedText(c.text), c.escaped);
        // Quoted writes the same escapes, in quotes and cut after 40 characters.
        if (c.text.size() <= kQuotedCharacters) {
            EXPECT_EQ(Quoted(c.text), "'" + c.escaped + "'");
        }
    }
    EXPECT_EQ(Quoted(std::string(41, 'x')), "'" + std::string(40, 'x') + "…'");
}

} // namespace
