#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "catalog/platform_paths.h"

// The AppData folders whose owner is known by name, and the names never
// inventoried at all.
namespace tidora {

// A product whose folder sits directly under one AppData root. Identity
// names are matched against installed-software evidence, process names
// against the running applications.
struct KnownAppDataProduct {
    std::string_view displayName;
    std::string_view scope;  // "Local" or "Roaming"
    std::string_view folder;
    std::span<const std::string_view> identityNames;
    std::span<const std::string_view> processNames;
};

std::span<const KnownAppDataProduct> knownAppDataProducts();

// Whether an entry of that name is left alone in that scope: this cleaner's
// own state, Windows' shared folders, the temporary folders; under Local
// (not Local\Packages) also the containers Windows keeps there. Names are
// compared trimmed and case-folded; an empty name is always protected.
bool protectedAppDataInventoryPath(std::string_view scope, std::string_view name);

// The first product of that scope and folder name (case-insensitive), when
// the entry is exactly that folder under its root; nothing when the
// platform folders could not be resolved.
std::optional<KnownAppDataProduct> knownAppDataProductAt(const std::optional<PlatformPaths>& platform,
                                                         std::string_view path, std::string_view name,
                                                         std::string_view scope);

}  // namespace tidora
