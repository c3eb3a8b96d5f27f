#pragma once

#include <string>
#include <vector>

#include "analysis/sealed_plan_store.h"
#include "appdata/inventory_report.h"
#include "common/error.h"
#include "records/records.h"

// The parts of an AppData cleanup plan that depend only on the records: the
// selection, the totals and warnings, and the two hashes that bind a stored
// plan to its request and to what is on disk.
namespace tidora {

inline constexpr std::size_t kMaxAppDataCleanupItems = 128;
inline constexpr std::size_t kMaxStoredAppDataCleanupPlans = 64;
inline constexpr auto kAppDataCleanupPlanLifetime = std::chrono::seconds(120);
inline constexpr std::string_view kAppDataLeftoverRuleKey = "appdata_leftover";

// The inventory's items named by the request, in request order: 1 to 128
// distinct, non-blank IDs, each present in the inventory.
Result<std::vector<AppDataInventoryItem>> selectedAppDataInventoryItems(const List<std::string>& itemIds,
                                                                        const StoredAppDataInventory& inventory);

// Appends the action and adds it to the plan's totals.
void addAppDataCleanupAction(AppDataCleanupPlan& plan, AppDataCleanupAction action);
// The plan's warnings, from its totals.
void setAppDataCleanupPlanWarnings(AppDataCleanupPlan& plan);

// SHA-256 of the request's inventory ID and sorted item IDs (the plan ID
// is not part of it).
Result<std::string> appDataCleanupRequestHash(const AppDataCleanupRequest& request);
// SHA-256 of everything the plan will act on, hidden rule keys included;
// the plan's ID and creation time are not part of it.
Result<std::string> appDataCleanupPlanHash(const AppDataCleanupPlan& plan);

// AppData cleanup plans waiting for their cleanup: short-lived, bounded,
// single use.
class AppDataCleanupPlanStore : public SealedPlanStore<AppDataCleanupPlan, AppDataCleanupRequest> {
public:
    explicit AppDataCleanupPlanStore(const os::Clock& clock);
};

}  // namespace tidora
