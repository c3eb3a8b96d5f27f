#pragma once

#include <vector>

#include "common/operation_progress.h"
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
// partial with a warning that says what was left (recordStop). A rule
// whose owner runs right before it would start (or may run: no process
// list) is skipped with its reason.
CleanResult executeClean(const os::Os& os, const std::vector<CleanRule>& rules, const CleanRequest& request,
                         const OperationControl& control = {}, const os::RunningProcesses* processes = nullptr);

ActionResult createRestorePoint(const os::Os& os);

}  // namespace tidora
