#include "common/count_sentence.h"

#include <gtest/gtest.h>

#include <limits>

namespace tidora {
namespace {

TEST(CountSentence, CountsAndWordsInTheirOrder) {
    struct Case {
        std::string built;
        std::string expected;
    };
    const Case cases[] = {
        {countSentence(3, " dosya temizlenemedi."), "3 dosya temizlenemedi."},
        {countSentence(std::int64_t(12), " dosya işlendi, ", std::int64_t(0), " dosya temizlenemedi."),
         "12 dosya işlendi, 0 dosya temizlenemedi."},
        {countSentence(std::numeric_limits<std::int64_t>::max(), " öğe"), "9223372036854775807 öğe"},
        {countSentence(std::int64_t(-4), " dosya"), "-4 dosya"},
        {countSentence("önce ", 1, std::string(" sonra "), std::string_view("ç"), 2), "önce 1 sonra ç2"},
        // A count of files names no format: a percent sign is a word like any other.
        {countSentence(5, " %lld %s dosya"), "5 %lld %s dosya"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

}  // namespace
}  // namespace tidora
