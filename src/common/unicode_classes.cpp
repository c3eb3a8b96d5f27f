#include "common/unicode_classes.h"

#include <algorithm>
#include <iterator>

#include "common/utf.h"

namespace tidora {
namespace {

struct LowerPair {
    char32_t from;
    char32_t to;
};

constexpr LowerPair kLowerTable[] = {
#include "common/unicode_lower_table.inc"
};

struct CodeRange {
    char32_t first;
    char32_t last;
};

constexpr CodeRange kWordTable[] = {
#include "common/unicode_word_table.inc"
};

}  // namespace

char32_t simpleLowerCase(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
    const auto* it = std::lower_bound(std::begin(kLowerTable), std::end(kLowerTable), cp,
                                      [](const LowerPair& p, char32_t v) { return p.from < v; });
    return (it != std::end(kLowerTable) && it->from == cp) ? it->to : cp;
}

bool isLetterOrDecimalDigit(char32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    // The first range that ends at or after cp is the only one that can hold it.
    const auto* it = std::lower_bound(std::begin(kWordTable), std::end(kWordTable), cp,
                                      [](const CodeRange& r, char32_t v) { return r.last < v; });
    return it != std::end(kWordTable) && it->first <= cp;
}

std::string lowerCaseText(std::string_view text) {
    std::string lowered;
    lowered.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = utf::decodeNext(text, pos);
        if (cp >= utf::kInvalidBase) {
            lowered.append(text.substr(start, pos - start));
        } else {
            utf::appendUtf8(lowered, simpleLowerCase(cp));
        }
    }
    return lowered;
}

}  // namespace tidora
