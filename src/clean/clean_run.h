#pragma once

#include <vector>

#include "os/os.h"
#include "records/clean_result.h"
#include "records/records.h"

namespace tidora {

// Runs a clean whose rules are already selected: restore point, each rule,
// DNS flush, component cleanup, in that order, summed into one result.
CleanResult executeClean(const os::Os& os, const std::vector<CleanRule>& rules, const CleanRequest& request);

ActionResult createRestorePoint(const os::Os& os);

}  // namespace tidora
