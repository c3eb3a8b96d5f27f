#pragma once

#include <vector>

#include "appdata/appdata_inventory.h"
#include "appdata/cleanup_plan.h"
#include "appdata/evidence_index.h"
#include "common/error.h"
#include "common/operation_progress.h"
#include "os/os.h"
#include "records/records.h"

// The AppData cleanup: a plan of what will happen to each selected
// inventory item, rebuilt from the disk, the installed software and the
// running processes every time it is asked for, and its execution.
//
// Contract:
// - A plan holds one action per selected item that still has files, in the
//   order the request names the items: a verified cache is deleted for good
//   ("delete_cache"), a leftover folder is moved into one reversible
//   quarantine job ("quarantine_leftover").
// - Building never changes the disk. Every item is checked afresh: inside a
//   trusted AppData root with no link on the way down; a cache still in the
//   catalog, its owner not running, its scan complete; a leftover still
//   classified as one, complete, within the job's file limit and a plain
//   folder. The first item that fails fails the whole plan.
// - Executing acts only on what the plan names, each action relative to
//   folder handles opened without following links, and checks right before
//   each cache that its owner has not started since. A failed action does
//   not stop the others; the verdict says whether anything was done.
// - Everything runs with the user's own rights.
namespace tidora {

// The reasons a plan gives for its actions.
inline constexpr std::string_view kAppDataCacheReason = "Backend kataloğundaki yeniden oluşturulabilir cache yolu";
inline constexpr std::string_view kAppDataRemovedLeftoverReason =
    "Bilinen kaldırılmış uygulama verisi; yerel kullanıcı verisi içerebileceği için yalnızca geri alınabilir karantina";
inline constexpr std::string_view kAppDataReviewLeftoverReason =
    "Kurulum/işlem kanıtı bulunmayan eski klasör; yalnızca geri alınabilir karantina";

// What a plan is checked against: the evidence index is empty unless a
// leftover is selected.
struct AppDataCleanupContext {
    const std::vector<CleanRule>& rules;
    const InstalledEvidenceIndex& evidence;
    const RunningApplicationSet& running;
};

// The action for one stored item as things stand now, or why it may not be
// acted on. An action with no files is still returned; the plan drops it.
Result<AppDataCleanupAction> revalidateAppDataCleanupItem(const os::Os& os, const AppDataCleanupContext& context,
                                                          const AppDataInventoryItem& item);

// The plan for the request's items of the inventory, with a new ID and the
// creation time. Evidence is collected afresh (never cancelled) only when a
// leftover is selected; any evidence warning then refuses the plan.
Result<AppDataCleanupPlan> buildAppDataCleanupPlan(const InventorySources& sources,
                                                   const StoredAppDataInventory& inventory,
                                                   const AppDataCleanupRequest& request);

// The rule a leftover folder is moved into the quarantine under, with the
// keep list its files are walked under.
CleanRule appDataLeftoverQuarantineRule(const AppDataCleanupAction& action,
                                        std::shared_ptr<const KeepList> keep = nullptr);

// Carries out a validated plan: caches deleted, leftovers moved into one
// job whose ID every reversible action carries once its manifest is
// written. Fails only when the plan is empty, the rules cannot be had or
// the running processes cannot be listed; nothing is touched then.
// Each action is a target of the control's progress; a cancel stops the
// cleanup between two files, and it ends as a stopped clean does
// (executeClean): the job sealed with what moved, the result partial.
// Caches are deleted side by side on pool (one of each cache's own without).
Result<CleanResult> executeAppDataCleanupPlan(const os::Os& os, const os::RunningProcesses& processes,
                                              const std::vector<CleanRule>& catalog, const AppDataCleanupPlan& plan,
                                              const OperationControl& control = {}, WalkPool* pool = nullptr);

}  // namespace tidora
