#include "common/case_folding.h"

#include <algorithm>
#include <iterator>

#include "common/utf.h"

namespace tidora {
namespace {

struct FoldPair {
    char32_t from;
    char32_t to;
};

constexpr FoldPair kFoldTable[] = {
#include "common/case_folding_table.inc"
};

}  // namespace

char32_t simpleCaseFold(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
    const auto* it = std::lower_bound(std::begin(kFoldTable), std::end(kFoldTable), cp,
                                      [](const FoldPair& p, char32_t v) { return p.from < v; });
    return (it != std::end(kFoldTable) && it->from == cp) ? it->to : cp;
}

bool equalFold(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j] && static_cast<unsigned char>(a[i]) < 0x80) {
            ++i;
            ++j;
            continue;
        }
        if (simpleCaseFold(utf::decodeNext(a, i)) != simpleCaseFold(utf::decodeNext(b, j))) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

std::string foldCase(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = utf::decodeNext(text, pos);
        if (cp >= utf::kInvalidBase) {
            folded.append(text.substr(start, pos - start));
        } else {
            utf::appendUtf8(folded, simpleCaseFold(cp));
        }
    }
    return folded;
}

}  // namespace tidora
