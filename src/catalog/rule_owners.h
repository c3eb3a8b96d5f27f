#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "os/installed_software.h"
#include "records/records.h"

// The owner test of the catalog: a cache whose owning program runs is not
// offered, planned or touched. Asked afresh each time, since a program may
// start between the analysis, the plan and the clean.
namespace tidora {

// The owner of the rule that runs now ("node.exe"), or nullopt when none
// does or the rule has no owner. A rule with owners and no process list to
// ask (none given, or it cannot be read) fails: its owner might run.
Result<std::optional<std::string>> runningRuleOwner(const os::RunningProcesses* processes, const CleanRule& rule);

// The rules whose owners do not run, in order, and one warning for each
// rule held back. The process list is read at most once.
struct OwnerScreen {
    std::vector<CleanRule> rules;
    std::vector<std::string> warnings;
};
OwnerScreen screenRunningOwners(const os::RunningProcesses* processes, std::vector<CleanRule> rules);

// Why a rule was held back, as its warning says it after "<name>: ".
std::string ownerHeldBackReason(const Result<std::optional<std::string>>& owner);

}  // namespace tidora
