#include "catalog/update_package_list.h"

#include <algorithm>

#include "common/case_folding.h"
#include "common/text.h"

namespace tidora {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool endsWithFold(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalFold(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::optional<Version> parseVersion(std::string_view text) {
    Version version{std::string(text), {}, {}};
    std::size_t at = 0;
    while (true) {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at])) ++at;
        // Nine digits at most: no overflow, and no version has more.
        if (at == start || at - start > 9) return std::nullopt;
        version.numbers.push_back(std::stoull(std::string(text.substr(start, at - start))));
        if (at == text.size() || text[at] != '.') break;
        if (version.numbers.size() == 4) return std::nullopt;
        ++at;
    }
    if (at == text.size()) return version;
    if (text[at] != '-' || at + 1 == text.size()) return std::nullopt;
    version.tag = std::string(text.substr(at + 1));
    const bool plain = std::all_of(version.tag.begin(), version.tag.end(), [](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
    });
    if (!plain) return std::nullopt;
    return version;
}

std::optional<bool> older(const Version& a, const Version& b) {
    const std::size_t common = std::min(a.numbers.size(), b.numbers.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a.numbers[i] != b.numbers[i]) return a.numbers[i] < b.numbers[i];
    }
    return std::nullopt;
}

// The version of a listed package ("App-Name-1.2.3-beta-full.nupkg"): the
// first "-<digit>" after which the rest reads as a version.
std::optional<Version> packageVersion(std::string_view file) {
    std::string_view stem;
    for (const std::string_view kind : {std::string_view("-full.nupkg"), std::string_view("-delta.nupkg")}) {
        if (endsWithFold(file, kind)) stem = file.substr(0, file.size() - kind.size());
    }
    for (std::size_t dash = stem.find('-'); dash != std::string_view::npos; dash = stem.find('-', dash + 1)) {
        if (dash + 1 < stem.size() && isDigit(stem[dash + 1])) {
            if (auto version = parseVersion(stem.substr(dash + 1))) return version;
        }
    }
    return std::nullopt;
}

// The versions the updater's list names: "<sha1> <file> <size>" a line.
Result<std::vector<Version>> listedVersions(std::string_view text) {
    std::vector<Version> versions;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trimSpace(text.substr(start, end - start));
        start = end + 1;
        // A list written with a byte-order mark.
        if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        if (line.empty()) continue;
        std::vector<std::string> fields;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t space = line.find_first_of(" \t", at);
            const std::size_t stop = space == std::string::npos ? line.size() : space;
            if (stop > at) fields.push_back(line.substr(at, stop - at));
            at = stop + 1;
        }
        const bool hash = fields.size() == 3 && fields[0].size() == 40 &&
                          std::all_of(fields[0].begin(), fields[0].end(), [](char c) {
                              return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                          });
        const bool size = fields.size() == 3 && !fields[2].empty() && std::all_of(fields[2].begin(), fields[2].end(), isDigit);
        const auto version = hash && size ? packageVersion(fields[1]) : std::nullopt;
        if (!version) return fail("güncelleyicinin paket listesinde okunamayan satır: " + line.substr(0, 120));
        versions.push_back(*version);
    }
    return versions;
}

}  // namespace tidora
