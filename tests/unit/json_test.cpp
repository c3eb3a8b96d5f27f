#include "common/json.h"

#include <gtest/gtest.h>

#include <string>

namespace tidora {
namespace {

// levels arrays (or objects) inside one another around inner.
std::string nested(std::size_t levels, std::string_view inner = "0", bool objects = false) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += objects ? R"({"k":)" : "[";
    text += inner;
    text.append(levels, objects ? '}' : ']');
    return text;
}

const std::string kTooDeep = "JSON metni en çok 128 düzey iç içe olabilir";

TEST(Json, NestingDepthIsBoundedWhereTextIsRead) {
    static_assert(kMaxJsonDepth == 128);
    const std::string bracketsInString = "\"" + std::string(300, '[') + std::string(300, '{') + "\"";
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"arrays at the limit", nested(kMaxJsonDepth), ""},
        {"arrays one over", nested(kMaxJsonDepth + 1), kTooDeep},
        {"objects at the limit", nested(kMaxJsonDepth, "0", true), ""},
        {"objects one over", nested(kMaxJsonDepth + 1, "0", true), kTooDeep},
        {"mixed, one over", nested(64, nested(65, "0", true)), kTooDeep},
        {"a scalar", "42", ""},
        {"siblings each at the limit", "[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth - 1) + "]", ""},
        {"50,000 levels", nested(50'000), kTooDeep},
        {"50,000 levels never closed", std::string(50'000, '['), kTooDeep},
        {"brackets inside a string", nested(kMaxJsonDepth, bracketsInString), ""},
        {"brackets inside a key", "{" + bracketsInString + ":" + nested(kMaxJsonDepth - 1) + "}", ""},
        {"an escaped quote does not end the string", nested(kMaxJsonDepth, R"("\"[[[[[[[[")"), ""},
        {"escaped quote, then brackets beyond the limit in the string",
         nested(kMaxJsonDepth, "\"\\\"" + std::string(200, '[') + "\""), ""},
        {"an escaped backslash does end the string", "[\"\\\\\"," + nested(kMaxJsonDepth) + "]", kTooDeep},
        {"a unicode escape", nested(kMaxJsonDepth, R"("\u005b\"")"), ""},
        {"a string never closed", nested(10, "\"[[[" + std::string(200, '[')), "geçerli bir JSON metni değil"},
        {"closing brackets only", std::string(200, ']'), "geçerli bir JSON metni değil"},
        {"trailing content", "[1] [2]", "geçerli bir JSON metni değil"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseJson(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(parsed) << c.what << ": " << parsed.error().text();
            // What is accepted can be copied, compared and written back.
            const Json copy = *parsed;
            EXPECT_EQ(copy, *parsed) << c.what;
            EXPECT_EQ(parseJson(dumpCompact(copy)), *parsed) << c.what;
        } else {
            ASSERT_FALSE(parsed) << c.what;
            EXPECT_EQ(parsed.error().text(), c.error) << c.what;
        }
    }
}

TEST(Json, StringsKeepTheirBracketsAndEscapes) {
    const auto parsed = parseJson(R"({"a[":"\"}]\\","b":[1]})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["a["], "\"}]\\");
    EXPECT_EQ((*parsed)["b"], Json::array({1}));
}

}  // namespace
}  // namespace tidora
