#pragma once

#include "os/task_scheduler.h"
#include "service/app_service.h"
#include "service/logger.h"

// The scheduled clean, ZenvoraTidora.exe --scheduled-clean, started by its
// task (schedule/scheduled_task.h) or by hand. It runs without a window:
//   1. settings that could not be read (damaged, unreadable, a bad schedule
//      section) make it clean nothing and say so in a skipped row; the
//      schedule must be on (off, it deletes its task) and a start due;
//      otherwise it ends at once, leaving no row;
//   2. while the cleaner's window is open it cleans nothing;
//   3. of the rules chosen for it, only those the catalog knows, that need
//      no administrator rights and whose owning program does not run;
//      AppData is never touched;
//   4. it plans, re-verifies and cleans as the window does, into quarantine
//      where the rule is reversible, and records the row as scheduled;
//   5. a start that cleans nothing for one of the reasons of 2 and 3 (or
//      whose plan or clean failed) is a skipped row saying why, at most one
//      every 20 hours, so an hourly check does not fill the history (the
//      settings' warning of 1 is recorded whatever came before).
namespace tidora {

// The exit code: 0 when it cleaned, was not due or was skipped; 1 when its
// plan or clean failed.
int runScheduledClean(App& app, const os::Os& os, const os::WindowPresence& window, const Logger& log);

}  // namespace tidora
