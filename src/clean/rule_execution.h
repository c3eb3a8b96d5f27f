#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "os/os.h"
#include "records/records.h"

namespace tidora {

struct RuleExecution {
    std::vector<ActionResult> actions;  // exactly one
    std::vector<std::string> warnings;
};

struct QuarantineManifest;

// One selected rule of a clean as one action result, by its handler. With a
// manifest, a reversible rule of a quarantine request moves its files into
// the job instead of deleting them.
RuleExecution executeRule(const os::Os& os, const std::vector<std::string>& allowedRoots,
                          QuarantineManifest* manifest, const CleanRule& rule, const CleanRequest& request);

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
