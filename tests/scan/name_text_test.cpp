/*
 * Checks without_control_characters against a table of labelled inputs, traced by label so every
 * failing case is named. The cases pair what must go (C0 and C1 controls, bidirectional and
 * invisible Unicode marks, tag characters and whole terminal escape sequences) with what must
 * stay. What stays includes the code points just outside each removed range, so moving any range
 * boundary by one makes a case fail.
 */
#include "scan/name_text.hpp"

#include <gtest/gtest.h>

namespace voxtane {
namespace {

// Escape sequences are removed together with their parameters and terminators: CSI up to its final
// byte, and OSC and device control strings up to BEL or ST, in 7-bit or 8-bit form. Short escapes
// such as ESC ( B lose their following byte too. An OSC with no terminator swallows the rest of
// the text, and a lone ESC at the end is dropped. The length 11 passed to std::string keeps the
// embedded NUL in the input.
TEST(WithoutControlCharacters, RemovesControlsEscapeSequencesAndInvisibleMarksOnly) {
    struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain name", "AMD Radeon RX 6600", "AMD Radeon RX 6600"},
        {"every C0 control and DEL",
         std::string("A\0B\x01\t\n\r\x1b\x1f\x7f"
                     "C",
                     11),
         "ABC"},
        {"overrides and embeddings U+202A to U+202E", "\u202AA\u202BB\u202CC\u202DD\u202EE", "ABCDE"},
        {"isolates U+2066 to U+2069", "\u2066A\u2067B\u2068C\u2069D", "ABCD"},
        {"C1 controls, next line and 8-bit CSI", "A\u0085B\u009b31mC\u0080\u009f", "ABC"},
        {"left-to-right, right-to-left and Arabic letter marks", "A\u200eB\u200fC\u061cD", "ABCD"},
        {"zero-width space, joiners and word joiner", "A\u200bB\u200cC\u200dD\u2060E", "ABCDE"},
        {"byte order mark", "\ufeffRadeon", "Radeon"},
        {"line and paragraph separators", "A\u2028B\u2029C", "ABC"},
        {"hidden text in tag and annotation characters", "A\U000E0041\U000E007FB\ufff9C\ufffb", "ABC"},
        {"7-bit CSI with its parameters", "\x1b[31;1mRed\x1b[0m Card\x1b[2J", "Red Card"},
        {"CSI with intermediate bytes", "A\x1b[1 qB", "AB"},
        {"OSC ended by BEL",
         "A\x1b]0;pwned\x07"
         "B",
         "AB"},
        {"OSC hyperlink ended by ST", "\x1b]8;;http://x\x1b\\Card\x1b]8;;\x1b\\", "Card"},
        {"8-bit OSC ended by 8-bit ST", "A\u009d0;title\u009cB", "AB"},
        {"device control string", "A\x1bPq#0\x1b\\B", "AB"},
        {"unterminated OSC swallows the rest", "Card\x1b]0;title", "Card"},
        {"two-byte escapes",
         "A\x1b(BB\x1b"
         "cC",
         "ABC"},
        {"ESC at the very end", "Card\x1b", "Card"},
        {"neighbours of the removed ranges stay", "\u202F\u2065\u206A\u2027\u200A\ufefe",
         "\u202F\u2065\u206A\u2027\u200A\ufefe"},
        {"other text stays", "Radeon\u2122 \u00e9 \u00a0x ~ [31m", "Radeon\u2122 \u00e9 \u00a0x ~ [31m"},
        {"other characters of the same block stay", "A\u2014B\u2065C", "A\u2014B\u2065C"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(without_control_characters(c.text), c.expected);
    }
}

}  // namespace
}  // namespace voxtane
