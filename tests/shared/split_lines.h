#pragma once

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "service/line_mode.h"

namespace tidora::testing {

// The lines a splitter with the given limit cuts from input when every read
// returns at most `chunk` bytes. Shared by the unit tests and the fuzz target.
inline std::vector<InputLine> splitLines(std::string_view input, std::size_t chunk, std::size_t limit) {
    std::size_t offset = 0;
    LineSplitter splitter(
        [&](std::span<char> buffer) {
            const std::size_t n = std::min({chunk, buffer.size(), input.size() - offset});
            std::copy_n(input.data() + offset, n, buffer.data());
            offset += n;
            return n;
        },
        limit);
    std::vector<InputLine> lines;
    while (auto line = splitter.next()) lines.push_back(std::move(*line));
    return lines;
}

}  // namespace tidora::testing
