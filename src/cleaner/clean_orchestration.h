#pragma once

#include <vector>

#include "cleaner/records.h"
#include "os/os.h"

namespace tidora {

// Runs a clean whose rules are already selected: restore point, each rule,
// DNS flush, component cleanup, in that order, summed into one result.
CleanResult executeClean(const os::Os& os, const std::vector<CleanRule>& rules, const CleanRequest& request);

ActionResult createRestorePoint(const os::Os& os);

// Appends an action; a failed one marks the result failed and partial and
// adds "<name>: <message>" (or "<name> başarısız oldu.") to its warnings.
void recordAction(CleanResult& result, ActionResult action);

}  // namespace tidora
