#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tidora {

// A profile folder of a Chromium "User Data" folder: Default, Guest Profile,
// System Profile or "Profile <n>".
bool isChromiumProfileDirectory(std::string_view name);

// The names the user gave the profiles of a Chromium-based browser, read
// from the "profile"."info_cache" of its "Local State" file: profile folder →
// name. Nothing for a text that is not such a file; a name is kept only when
// it is valid UTF-8, with its control characters dropped, trimmed, and at
// most kMaxProfileNameLength code points long. Two profiles of one name are
// told apart by their folders ("Ben (Profile 1)").
inline constexpr std::size_t kMaxProfileNameLength = 64;
std::map<std::string, std::string> chromiumProfileNames(std::string_view localState);

}  // namespace tidora
