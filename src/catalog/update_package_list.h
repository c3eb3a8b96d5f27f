#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

// The words of a self-updating installer's folder: the versions its
// app-<version> folders and packages spell, and its list of packages
// (packages\RELEASES, "<sha1> <file> <size>" a line).
namespace tidora {

// A version as the folders and packages spell it: 1 to 4 numbers, then
// perhaps a pre-release tag ("1.2.3-beta4").
struct Version {
    std::string text;
    std::vector<std::uint64_t> numbers;
    std::string tag;
};

std::optional<Version> parseVersion(std::string_view text);
// Whether a is older than b, or nothing when that is not sure: the first
// number that differs decides; equal numbers as far as both go (1.2 and
// 1.2.0), or a tag beside the same numbers (1.2.3-beta and 1.2.3), do not.
std::optional<bool> older(const Version& a, const Version& b);
// The version of a listed package ("App-Name-1.2.3-beta-full.nupkg").
std::optional<Version> packageVersion(std::string_view file);
// The versions the list names, in its order; a Turkish error for a line
// that is not "<sha1> <file> <size>" with a readable version.
Result<std::vector<Version>> listedVersions(std::string_view text);

}  // namespace tidora
