#include "common/glob_match.h"

#include "common/utf.h"

namespace tidora {
namespace {

// Matches one class "[...]" at pattern[pos] against c; pos ends past "]".
std::optional<bool> matchClass(std::string_view pattern, std::size_t& pos, char32_t c) {
    ++pos;  // '['
    bool negated = false;
    if (pos < pattern.size() && pattern[pos] == '^') {
        negated = true;
        ++pos;
    }
    bool matched = false;
    bool first = true;
    while (true) {
        if (pos >= pattern.size()) return std::nullopt;
        if (pattern[pos] == ']' && !first) {
            ++pos;
            break;
        }
        first = false;
        const char32_t low = utf::decodeNext(pattern, pos);
        char32_t high = low;
        if (pos + 1 < pattern.size() && pattern[pos] == '-' && pattern[pos + 1] != ']') {
            ++pos;
            high = utf::decodeNext(pattern, pos);
            if (high < low) return std::nullopt;
        }
        if (low <= c && c <= high) matched = true;
    }
    return matched != negated;
}

// Checks that the rest of a pattern is well formed, once a mismatch is known.
bool wellFormed(std::string_view pattern, std::size_t pos) {
    while (pos < pattern.size()) {
        if (pattern[pos] == '[') {
            if (!matchClass(pattern, pos, 0)) return false;
        } else {
            ++pos;
        }
    }
    return true;
}

}  // namespace

bool hasGlobMeta(std::string_view pattern) { return pattern.find_first_of("*?[") != std::string_view::npos; }

std::optional<bool> globMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    // Backtracking point of the last '*': where it stands and what it has eaten.
    std::optional<std::size_t> starPattern;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < pattern.size()) {
            std::size_t nextName = n;
            const char32_t c = utf::decodeNext(name, nextName);
            std::size_t nextPattern = p;
            std::optional<bool> ok;
            if (pattern[p] == '?') {
                ok = true;
                ++nextPattern;
            } else if (pattern[p] == '[') {
                ok = matchClass(pattern, nextPattern, c);
                if (!ok) return std::nullopt;
            } else {
                ok = utf::decodeNext(pattern, nextPattern) == c;
            }
            if (*ok) {
                p = nextPattern;
                n = nextName;
                continue;
            }
        }
        if (!starPattern) return wellFormed(pattern, p) ? std::optional(false) : std::nullopt;
        // Let the last star eat one more character and try again.
        utf::decodeNext(name, starName);
        n = starName;
        p = *starPattern;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    if (p != pattern.size()) return wellFormed(pattern, p) ? std::optional(false) : std::nullopt;
    return true;
}

}  // namespace tidora
