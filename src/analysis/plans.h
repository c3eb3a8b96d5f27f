#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/expiring_store.h"
#include "common/json.h"
#include "os/installed_software.h"
#include "os/os.h"
#include "records/records.h"

namespace tidora {

inline constexpr auto kCleanPlanLifetime = std::chrono::seconds(120);
inline constexpr std::size_t kMaxStoredCleanPlans = 64;

// SHA-256 of the compact JSON of a record, keys in record order.
Result<std::string> hashJSON(const Json& record);

Result<std::string> cleanPlanRequestHash(const CleanRequest& request);
Result<std::string> cleanPlanSnapshotHash(const CleanPlan& plan);

std::string ruleReadyReason(const CleanRule& rule);

// The plan for a request against the given catalog, measured now.
// A rule whose owner runs (or may run: no process list) plans no action.
Result<CleanPlan> buildCleanPlan(const os::Os& os, const std::vector<CleanRule>& catalog, const CleanRequest& request,
                                 const os::RunningProcesses* processes = nullptr);

struct StoredCleanPlan {
    CleanPlan plan;
    std::string requestHash;
    std::string snapshotHash;
};

// Plans waiting for their clean: short-lived, bounded, single use.
class CleanPlanStore {
public:
    using Entry = ExpiringStore<StoredCleanPlan>::Entry;

    explicit CleanPlanStore(const os::Clock& clock) : clock_(clock) {}

    Status store(const CleanRequest& request, const CleanPlan& plan);
    // Removes and returns the plan with its expiry; whoever takes it first
    // has it.
    std::optional<Entry> take(const std::string& planId) { return plans_.take(planId); }
    os::TimePoint now() const { return clock_.now(); }

private:
    const os::Clock& clock_;
    ExpiringStore<StoredCleanPlan> plans_{kMaxStoredCleanPlans, kCleanPlanLifetime};
};

}  // namespace tidora
