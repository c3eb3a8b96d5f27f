#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "os/installed_software.h"
#include "records/records.h"

// The owner test of the catalog: a target whose owning program runs is not
// offered, planned or touched. Asked afresh each time, since a program may
// start between the analysis, the plan and the clean. Its rules:
//   1. a rule's owners are program names as the catalog writes them
//      ("node.exe") or as a discovered application is known ("Notes App",
//      the icon program of its Uninstall entry);
//   2. an owner runs when its identity, without a final ".exe", is that of
//      a running image without its extension ("NODE.EXE", "NotesApp.exe");
//   3. a rule with owners and no process list to ask (none given, or it
//      cannot be read) is held back: its owner might run.
namespace tidora {

// The keys of the running set are normalised process image names.
using RunningApplicationSet = std::unordered_set<std::string>;

// The image name without its extension: everything from the last dot on,
// when that dot stands after the first character.
std::string_view processNameWithoutExtension(std::string_view imageName);

// The normalised names of the running process images ("Code.exe" -> "code").
Result<RunningApplicationSet> platformRunningApplicationNames(const os::RunningProcesses& processes);

// The first of owners that runs, as owners spells it (rule 2).
std::optional<std::string> firstRunningOwner(const List<std::string>& owners, const RunningApplicationSet& running);

// The owner of the rule that runs now ("node.exe"), or nullopt when none
// does or the rule has no owner (rule 3 for a missing list).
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
