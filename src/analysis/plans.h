#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/sealed_plan_store.h"
#include "common/error.h"
#include "common/json.h"
#include "os/installed_software.h"
#include "os/os.h"
#include "records/records.h"

namespace tidora {

inline constexpr auto kCleanPlanLifetime = std::chrono::seconds(120);
inline constexpr std::size_t kMaxStoredCleanPlans = 64;

// SHA-256 of the compact JSON of a record, keys in record order.
Result<std::string> hashJson(const Json& record);

Result<std::string> cleanPlanRequestHash(const CleanRequest& request);
Result<std::string> cleanPlanSnapshotHash(const CleanPlan& plan);

std::string ruleReadyReason(const CleanRule& rule);

// The plan for a request against the given catalog, measured now. A rule
// whose owner runs (or may run: no process list) plans nothing and says so
// in the warnings; so does a guidance rule, which Windows carries out.
Result<CleanPlan> buildCleanPlan(const os::Os& os, const std::vector<CleanRule>& catalog, const CleanRequest& request,
                                 const os::RunningProcesses* processes = nullptr);

// Plans waiting for their clean: short-lived, bounded, single use.
class CleanPlanStore : public SealedPlanStore<CleanPlan, CleanRequest> {
public:
    explicit CleanPlanStore(const os::Clock& clock);
};

}  // namespace tidora
