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

TEST(InQuotes, ALongTextIsCut) {
    EXPECT_EQ(in_quotes(std::string(70, 'x')), '"' + std::string(60, 'x') + "\"...");
    EXPECT_EQ(in_quotes(std::string(60, 'x')), '"' + std::string(60, 'x') + '"');
    EXPECT_EQ(in_quotes("abcdef", 3), "\"abc\"...");
}

}  // namespace
}  // namespace quavlet
