#pragma once

#include <optional>
#include <string_view>

namespace tidora {

// Whether name matches a wildcard pattern for one path element: "*" any run
// of characters, "?" one character, "[a-z]" / "[^a-z]" a class. Letter case
// must match. A malformed pattern gives nullopt.
std::optional<bool> globMatch(std::string_view pattern, std::string_view name);

bool hasGlobMeta(std::string_view pattern);

}  // namespace tidora
