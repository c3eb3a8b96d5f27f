#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace tidora {

// a + b, or nothing when the sum does not fit: the one overflow check of the
// byte and file counters.
[[nodiscard]] inline std::optional<std::int64_t> addChecked(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

// Byte and file counters add up without wrapping: a sum that would overflow
// stays at the largest value.
inline std::int64_t addCapped(std::int64_t a, std::int64_t b) {
    if (const auto sum = addChecked(a, b)) return *sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace tidora
