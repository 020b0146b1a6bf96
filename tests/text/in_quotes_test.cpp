#include "text/in_quotes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quavlet {
namespace {

TEST(InQuotes, EveryByteCanBeSeen) {
    struct quoting {
        std::string text;
        const char* shown;
    };
    const quoting cases[] = {
        {"1.2.3", R"("1.2.3")"},
        {"", R"("")"},
        {"\t\t", R"("\t\t")"},
        {"a\rb\nc", R"("a\rb\nc")"},
        {R"(say "x" \ y)", R"("say \"x\" \\ y")"},
        {"\xEF\xBB\xBF"
         "COMMON_CURRENT",
         R"("\xEF\xBB\xBFCOMMON_CURRENT")"},
        {std::string("a\0b", 3) + "\x7f\x1f", R"("a\x00b\x7F\x1F")"},
    };
    for (const quoting& c : cases) {
        EXPECT_EQ(in_quotes(c.text), c.shown);
    }
}

// A name keeps its letters, of any language, and shows its control bytes;
// its backslashes are doubled, so that a name that holds "\n" is not taken
// for one that holds a line feed.
TEST(InQuotes, NamesShowTheirControlBytes) {
    EXPECT_EQ(controls_escaped("/data/survey 1.dat"), "/data/survey 1.dat");
    EXPECT_EQ(controls_escaped("donn\xC3\xA9"
                               "es.dat"),
              "donn\xC3\xA9"
              "es.dat");
    EXPECT_EQ(controls_escaped("x\n\x1b[31m\t\r\x7f"), R"(x\n\x1B[31m\t\r\x7F)");
    EXPECT_EQ(controls_escaped(R"(a\n\x0A\\b\)"), R"(a\\n\\x0A\\\\b\\)");
}

TEST(InQuotes, ALongTextIsCut) {
    // The limit counts characters of the text, not the quotes, and the dots follow the closing
    // quote.
    EXPECT_EQ(in_quotes(std::string(70, 'x')), '"' + std::string(60, 'x') + "\"...");
    EXPECT_EQ(in_quotes(std::string(60, 'x')), '"' + std::string(60, 'x') + '"');
    EXPECT_EQ(in_quotes("abcdef", 3), "\"abc\"...");
}

}  // namespace
}  // namespace quavlet
