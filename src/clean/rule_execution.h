#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/operation_progress.h"
#include "files/walk_pool.h"
#include "os/os.h"
#include "records/records.h"

namespace tidora {

struct RuleExecution {
    // Exactly one, but none when a cancel came before the rule's first target.
    std::vector<ActionResult> actions;
    std::vector<std::string> warnings;
    // What a cancel left: a target stopped halfway (with the files it had
    // taken for the quarantine and left in place), targets never started.
    bool interrupted = false;
    std::int64_t filesNotMoved = 0;
    std::int64_t targetsNotStarted = 0;
    // Of the action's failed files, those whose reason a warning already gives.
    std::int64_t failuresExplained = 0;
};

struct QuarantineManifest;

// One selected rule of a clean as one action result, by its handler. With a
// manifest, a reversible rule of a quarantine request moves its files into
// the job instead of deleting them. Each target is published through the
// control's progress as it starts and ends; a cancel stops the rule between
// two files of a file-system target (a command runs to its end). Files are
// deleted side by side on pool, or on a pool of the rule's own, started with
// the first path to delete under.
RuleExecution executeRule(const os::Os& os, const std::vector<std::string>& allowedRoots,
                          QuarantineManifest* manifest, const CleanRule& rule, const CleanRequest& request,
                          const OperationControl& control = {}, WalkPool* pool = nullptr);

// The targets a rule has for a clean's progress: each path of a file-system
// rule, the rule itself for the other handlers.
std::int64_t ruleTargetCount(const CleanRule& rule);

ActionResult executeCommandRule(const os::Os& os, const CleanRule& rule);
ActionResult executeDeliveryOptimizationRule(const os::Os& os, const CleanRule& rule);
ActionResult executeRecycleBinRule(const os::Os& os, const CleanRule& rule);
Status emptyRecycleBin(const os::Shell& shell);

struct RuleTotals {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
};
RuleTotals scanRuleTotals(const os::Os& os, const CleanRule& rule);

}  // namespace tidora
