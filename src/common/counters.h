#pragma once

#include <cstdint>
#include <limits>

namespace tidora {

// Byte and file counters add up without wrapping: a sum that would overflow
// stays at the largest value.
inline std::int64_t addCapped(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

}  // namespace tidora
