#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "appdata/installed_evidence.h"
#include "common/cancellation.h"
#include "common/error.h"
#include "common/operation_progress.h"
#include "os/os.h"
#include "records/records.h"

// The rebuildable caches of the rule catalog that lie under the user's
// trusted AppData roots, as AppData inventory items, and the trust test the
// cleanup applies again before it deletes one.
namespace tidora {

struct KnownCacheInventory {
    std::vector<AppDataInventoryItem> items;
    std::vector<std::string> warnings;
};

// The items of the trusted cache rules' paths (each path scanned at most
// once per call), in catalog order, classified as "safe_cache",
// "cache_active" (an owner process runs) or "cache_partial" (the scan did
// not finish).
KnownCacheInventory inventoryKnownAppDataCaches(const os::Os& os, const CancellationToken& token,
                                                const std::vector<CleanRule>& rules,
                                                const RunningApplicationSet& running,
                                                os::TimePoint deadline, const ProgressSink& progress = {});

// "Local", "LocalLow", "Roaming" or "AppData" for anything else (or when the
// folders cannot be resolved).
std::string appDataScopeForPath(const os::Os& os, std::string_view path);

bool isSafeAppDataCacheRuleKey(std::string_view key);

// A safe cache key of a user-level filesystem rule that deletes at any age
// and can be undone.
bool isTrustedAppDataCacheRule(const CleanRule& rule);

// Whether a process that owns the cache runs (shader and thumbnail caches
// have none, so never).
bool appDataCacheOwnerRunning(std::string_view key, const RunningApplicationSet& running);

// The rule of the catalog that lists path for key, copied with only that
// path (cleaned), when the path lies under a trusted user-state root.
Result<CleanRule> trustedAppDataCacheRule(const os::Os& os, std::string_view key, std::string_view path,
                                          const std::vector<CleanRule>& rules);

// The rules for AppData work: the catalog as it stands, or, when it is
// empty, one built afresh (not stored).
Result<std::vector<CleanRule>> appDataCleanupRules(const os::Os& os, std::vector<CleanRule> snapshot);

}  // namespace tidora
