#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "os/installed_software.h"
#include "records/records.h"

// Which programs own a rule's targets, and whether one of them runs now: a
// cache a running program holds is kept until it ends.
namespace tidora {

// The keys of the running set are normalised process image names.
using RunningApplicationSet = std::unordered_set<std::string>;

// The image name without its extension: everything from the last dot on,
// when that dot stands after the first character.
std::string_view processNameWithoutExtension(std::string_view imageName);

// The normalised names of the running process images ("Code.exe" -> "code").
Result<RunningApplicationSet> platformRunningApplicationNames(const os::RunningProcesses& processes);

// The process names that own the catalog's cache rule of that key (none
// for the shader and thumbnail caches).
std::vector<std::string_view> catalogRuleOwnerProcesses(std::string_view key);

// The first owner of the rule that runs: the catalog's owners of its key,
// then the names the rule itself carries.
std::optional<std::string> runningRuleOwner(const CleanRule& rule, const RunningApplicationSet& running);

// For the analysis, the plan and the clean of rules that carry their
// owners' names: why such a rule keeps its targets now, or nothing. The
// process list is read once, at the first rule that needs it; without one,
// every such rule is kept.
class RuleOwnerCheck {
public:
    explicit RuleOwnerCheck(const os::RunningProcesses* processes) : processes_(processes) {}
    std::optional<std::string> keepReason(const CleanRule& rule);

private:
    const os::RunningProcesses* processes_;
    std::optional<Result<RunningApplicationSet>> running_;
};

}  // namespace tidora
