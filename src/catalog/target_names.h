#pragma once

#include <map>
#include <string>
#include <string_view>

#include "os/os.h"
#include "records/records.h"

namespace tidora {

// The name of one target of a rule, for the rows of an analysis and a plan,
// which list a rule once per target: the rule's name, followed by what part
// of it the target is where the rule has several of a known kind, so the rows
// can be told apart. A browser profile is named by the name its user gave it
// (profileName) when known, else by its folder.
//   Google Chrome önbelleği, …\User Data\Profile 2\Code Cache, "İş"
//       → "Google Chrome önbelleği · İş · kod önbelleği"
//   Google Chrome önbelleği, …\User Data\Profile 2\Code Cache
//       → "Google Chrome önbelleği · Profile 2 · kod önbelleği"
//   Firefox önbelleği (default-release profili), …\startupCache
//       → "Firefox önbelleği (default-release profili) · başlangıç önbelleği"
//   a rule with one target, or a target of no known kind → the rule's name
std::string targetDisplayName(const CleanRule& rule, std::string_view path, std::string_view profileName = {});

// Names the targets of one analysis or plan, reading each browser's
// "Local State" once.
class TargetNamer {
public:
    explicit TargetNamer(const os::FileSystem& fs) : fs_(fs) {}
    std::string operator()(const CleanRule& rule, std::string_view path);

private:
    const os::FileSystem& fs_;
    std::map<std::string, std::map<std::string, std::string>> profileNames_;  // by user-data folder
};

}  // namespace tidora
