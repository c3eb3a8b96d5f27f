#pragma once

#include <vector>

#include "common/operation_progress.h"
#include "files/walk_pool.h"
#include "os/installed_software.h"
#include "os/os.h"
#include "records/clean_result.h"
#include "records/records.h"

namespace tidora {

// Runs a clean whose rules are already selected: restore point, each rule,
// DNS flush, component cleanup, in that order, summed into one result.
// Its targets (each path of a file-system rule, every other rule, each
// maintenance action) are published through the control's progress. A
// cancel stops it between two files: nothing further starts, the job holds
// and lists what moved and is sealed as on any end, and the result is
// partial with a warning that says what was left (recordStop). Right before
// a rule with owners starts, the process list is asked again: an owner that
// runs now (or a list that cannot be read) leaves the rule's files in place.
// Files are deleted side by side on pool (one of the clean's own without).
CleanResult executeClean(const os::Os& os, const std::vector<CleanRule>& rules, const CleanRequest& request,
                         const OperationControl& control = {}, const os::RunningProcesses* processes = nullptr,
                         WalkPool* pool = nullptr);

ActionResult createRestorePoint(const os::Os& os);

}  // namespace tidora
