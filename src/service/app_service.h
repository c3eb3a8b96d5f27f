#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "analysis/plans.h"
#include "appdata/appdata_inventory.h"
#include "appdata/cleanup_plan.h"
#include "common/cancellation.h"
#include "common/operation_progress.h"
#include "history/history.h"
#include "os/os.h"
#include "records/records.h"
#include "service/logger.h"

namespace tidora {

// Runs a clean in the elevated worker (elevation/elevated_pipe.h).
using ElevatedClean = std::function<Result<CleanResult>(const CleanRequest&)>;

// What App is given besides the system. A missing part refuses the
// operations that need it: the elevated worker and the tests that never
// elevate have no elevatedClean; a run without the AppData roles refuses the
// AppData inventory.
struct AppServices {
    ElevatedClean elevatedClean;
    std::optional<AppDataRoles> appData;
};

// The cleaner's one service object. Its operations are thin: each delegates
// to the component that owns the work. Every store has its own lock, held
// only while that store is touched.
class App {
public:
    App(os::Os& os, const Logger& log, AppServices services = {})
        : os_(os),
          log_(log),
          elevatedClean_(std::move(services.elevatedClean)),
          plans_(os),
          appDataRoles_(services.appData) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Lifecycle hooks of the window host and the line mode.
    void startup();
    void shutdown();

    // Starts a new analysis token, cancelling whatever held the previous one.
    void BeginAnalysis();
    // Cancels the current token, if any, and forgets it.
    void CancelAnalysis();
    // The current token, or one that is never cancelled when there is none.
    CancellationToken currentAnalysisContext() const;

    // What the long operations (analysis, AppData inventory, clean, AppData
    // cleanup, restore, purge) are doing now; cheap enough to be asked
    // several times a second while they run.
    OperationProgress GetOperationProgress() const;
    // Asks every running clean (rule clean and AppData cleanup in this
    // process) to stop between two files; nothing runs: nothing happens.
    void CancelClean();

    // Runs a planned and confirmed clean and records it in the history.
    Result<CleanResult> Clean(const CleanRequest& request);
    Result<std::vector<CleanHistoryEntry>> GetCleanHistory(std::int64_t limit);
    Result<DashboardData> GetDashboard();
    Result<std::vector<StartupItem>> GetStartupItems();
    // Deletes the history, refused while any quarantine job exists.
    Status ClearCleanHistory();
    QuarantineInventory GetQuarantineJobs();
    Result<CleanResult> RestoreQuarantine(const std::string& id);
    Result<CleanResult> PurgeQuarantine(const std::string& id);

    // Measures the eligible files of the named rules.
    Result<ScanReport> Analyze(const std::vector<std::string>& keys);
    // Inventories the user's AppData folders and known caches under the
    // current analysis token, and keeps the report for ten minutes.
    Result<AppDataInventoryReport> AnalyzeAppDataInventory();
    Result<StoredAppDataInventory> getStoredAppDataInventory(std::string_view id);
    void invalidateAppDataInventory(const std::string& id);

    // Checks the selected inventory items against the disk, the installed
    // software and the running processes, and keeps the plan for two
    // minutes for the one cleanup that may use it.
    Result<AppDataCleanupPlan> PlanAppDataCleanup(const AppDataCleanupRequest& request);
    // Uses the request's plan up, rebuilds it, refuses when anything it acts
    // on changed, then carries it out and records it in the history. The
    // inventory the plan came from is forgotten whatever the outcome.
    Result<CleanResult> CleanAppData(const AppDataCleanupRequest& request);
    Result<AppDataCleanupPlan> buildAppDataCleanupPlan(const AppDataCleanupRequest& request);
    Status storeAppDataCleanupPlan(const AppDataCleanupRequest& request, const AppDataCleanupPlan& plan);
    Result<AppDataCleanupPlan> consumeAndValidateAppDataCleanupPlan(const AppDataCleanupRequest& request);

    // Builds a plan for the request and keeps it for the clean that follows.
    Result<CleanPlan> PlanClean(const CleanRequest& request);

    // Rebuilds the catalog; on failure the catalog is left empty.
    Status refreshRules();
    std::vector<CleanRule> rulesSnapshot() const;
    void setRules(std::vector<CleanRule> rules);
    Result<std::vector<CleanRule>> selectedRules(const std::vector<std::string>& keys) const;
    Result<std::vector<CleanRule>> selectedRulesForCleanRequest(const CleanRequest& request) const;

    Result<CleanPlan> buildCleanPlan(const CleanRequest& request) const;
    Status storeCleanPlan(const CleanRequest& request, const CleanPlan& plan);
    // Takes the request's plan out of the store (it is used up whatever
    // follows), then checks that it is still valid and still matches what
    // is on disk now. Gives the plan as it was stored.
    Result<CleanPlan> consumeAndValidateCleanPlan(const CleanRequest& request);

    // The open history. An opening that failed (at startup or later) is
    // tried again by the next call that needs it, never kept as the answer.
    Result<std::shared_ptr<HistoryDatabase>> history();
    // Adds the result to the history; a failure only adds a warning.
    CleanResult recordCleanResult(CleanResult result);

private:
    // The process list of the AppData roles; none in a run without them.
    const os::RunningProcesses* runningProcesses() const { return appDataRoles_ ? &appDataRoles_->processes : nullptr; }

    os::Os& os_;
    const Logger& log_;
    const ElevatedClean elevatedClean_;

    CleanPlanStore plans_;
    std::optional<AppDataRoles> appDataRoles_;
    AppDataInventoryStore appDataInventories_;
    ExpiringStore<StoredAppDataCleanupPlan> appDataPlans_{kMaxStoredAppDataCleanupPlans,
                                                         kAppDataCleanupPlanLifetime};

    // Held while an opening runs, so that two threads never open at once.
    std::mutex historyMu_;
    // Shared: a call keeps the connection it started with while shutdown
    // lets go of it.
    std::shared_ptr<HistoryDatabase> db_;
    // Shown once, by the next dashboard: a damaged file was set aside.
    std::optional<std::string> historyNotice_;

    mutable std::shared_mutex rulesMu_;
    std::vector<CleanRule> rules_;

    // The running operations' progress, and the cleans' cancellation.
    ProgressBoard progress_;

    mutable std::mutex analysisMu_;
    std::optional<CancellationToken> analysisContext_;
    std::optional<CancellationSource> analysisCancel_;
};

}  // namespace tidora
