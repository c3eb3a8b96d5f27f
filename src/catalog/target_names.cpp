#include "catalog/target_names.h"

#include <utility>

#include "catalog/rules.h"
#include "common/windows_path.h"

namespace tidora {

namespace {

// The cache folders a browser or an app built on one keeps, in Windows' words.
constexpr std::pair<std::string_view, std::string_view> kCacheKinds[] = {
    {"Cache", "sayfa önbelleği"},
    {"Code Cache", "kod önbelleği"},
    {"GPUCache", "GPU önbelleği"},
    {"cache2", "sayfa önbelleği"},
    {"startupCache", "başlangıç önbelleği"},
};

}  // namespace

std::string targetDisplayName(const CleanRule& rule, std::string_view path) {
    if (rule.paths.size() < 2) return rule.name;
    const std::string leaf = winpath::base(path);
    std::string_view kind;
    for (const auto& [folder, words] : kCacheKinds) {
        if (leaf == folder) kind = words;
    }
    if (kind.empty()) return rule.name;
    std::string name = rule.name;
    const std::string profile = winpath::base(winpath::dir(path));
    if (isChromiumProfileDirectory(profile)) name += " · " + profile;
    name += " · ";
    name += kind;
    return name;
}

}  // namespace tidora
