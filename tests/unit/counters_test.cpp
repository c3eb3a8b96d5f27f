#include "common/counters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tidora {
namespace {

constexpr std::int64_t kMax = INT64_MAX;
constexpr std::int64_t kMin = INT64_MIN;

// addChecked refuses exactly the sums that do not fit; addCapped pins them to
// the end of the range they ran past.
TEST(Counters, SumsAtTheEdgesOfTheRange) {
    struct Case {
        std::int64_t a, b;
        std::optional<std::int64_t> checked;
        std::int64_t capped;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {2, 3, 5, 5},
        {-2, 3, 1, 1},
        {kMax - 1, 1, kMax, kMax},
        {kMax, 1, std::nullopt, kMax},
        {kMax, kMax, std::nullopt, kMax},
        {1, kMax, std::nullopt, kMax},
        {kMax, -1, kMax - 1, kMax - 1},
        {kMin + 1, -1, kMin, kMin},
        {kMin, -1, std::nullopt, kMin},
        {kMin, kMin, std::nullopt, kMin},
        {kMin, kMax, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addChecked(c.a, c.b), c.checked) << c.a << " + " << c.b;
        EXPECT_EQ(addCapped(c.a, c.b), c.capped) << c.a << " + " << c.b;
    }
}

}  // namespace
}  // namespace tidora
