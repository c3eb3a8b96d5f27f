#pragma once

#include <cstdint>

namespace tidora {

// The long operations whose progress the service publishes. None: nothing
// runs. Their texts ("analysis", "clean", ...) live with the JSON forms.
enum class OperationKind : std::uint8_t { None, Analysis, Clean, Restore, Purge, AppDataInventory, AppDataClean };

// The stage an operation is in, as a short machine key:
//   verifying  the plan is measured again before anything is touched
//   walking    folders are read and eligible files counted (analysis, the
//              AppData folder scans, a quarantine target's files collected)
//   evidence   the installed-software records are collected
//   deleting   files are deleted for good (a clean, a cache, a purge)
//   moving     files are moved into a quarantine job
//   restoring  files are moved back out of a job
//   recording  a job's manifest or the history row is written
//   sealing    a clean's job gets its final manifest
//   command    a program or a system call does the work itself, so files
//              are counted only once it ends (restore point, DNS flush,
//              component cleanup, the Recycle Bin, a tool's own cache clean)
//   elevated   the elevated worker runs the clean; it reports once, at its end
enum class OperationPhase : std::uint8_t {
    None,
    Verifying,
    Walking,
    Evidence,
    Deleting,
    Moving,
    Restoring,
    Recording,
    Sealing,
    Command,
    Elevated,
};

}  // namespace tidora
