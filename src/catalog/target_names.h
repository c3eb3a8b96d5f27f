#pragma once

#include <string>
#include <string_view>

#include "records/records.h"

namespace tidora {

// The name of one target of a rule, for the rows of an analysis and a plan,
// which list a rule once per target: the rule's name, followed by what part
// of it the target is where the rule has several of a known kind, so the rows
// can be told apart.
//   Google Chrome önbelleği, …\User Data\Profile 2\Code Cache
//       → "Google Chrome önbelleği · Profile 2 · kod önbelleği"
//   Firefox önbelleği (default-release profili), …\startupCache
//       → "Firefox önbelleği (default-release profili) · başlangıç önbelleği"
//   a rule with one target, or a target of no known kind → the rule's name
std::string targetDisplayName(const CleanRule& rule, std::string_view path);

}  // namespace tidora
