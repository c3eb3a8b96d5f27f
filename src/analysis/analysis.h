#pragma once

#include <string>
#include <vector>

#include "common/cancellation.h"
#include "common/error.h"
#include "common/operation_progress.h"
#include "files/user_content_guard.h"
#include "files/walk_pool.h"
#include "os/installed_software.h"
#include "os/os.h"
#include "records/records.h"

namespace tidora {

inline constexpr std::string_view kRecycleBinTargetPath = "Tüm sürücüler";

struct RuleScanTarget {
    std::string path;
    std::int64_t bytes = 0;
    std::int64_t files = 0;
};

// What the keep list withholds from a rule's target, measured.
struct KeptScanTarget {
    std::string path;
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::string reason;
};

struct RuleTargetsScan {
    std::vector<RuleScanTarget> targets;
    std::vector<std::string> warnings;
    // Measured as if nothing were kept; a target kept as a whole is here
    // and not in targets.
    std::vector<KeptScanTarget> kept;
};

// The system roles an analysis reads: the files, the clock for ages and
// timestamps, and the shell for the recycle bin, with the guard of the
// user's content. An os::Os converts to it.
struct AnalysisSystem {
    const os::FileSystem& files;
    const os::Clock& clock;
    const os::Shell& shell;
    UserContentGuard guard;
    // Threads that read a target's folders side by side; none: one by one.
    WalkPool* pool = nullptr;
    // The process list, for rules whose owners must not run while their
    // targets go (catalog/rule_owners.h); none: such rules are held back.
    const os::RunningProcesses* processes = nullptr;
    AnalysisSystem(const os::FileSystem& f, const os::Clock& c, const os::Shell& s, UserContentGuard g,
                   WalkPool* p = nullptr)
        : files(f), clock(c), shell(s), guard(std::move(g)), pool(p) {}
    AnalysisSystem(const os::Os& os, WalkPool* p = nullptr)  // NOLINT: implicit on purpose
        : files(os), clock(os), shell(os), guard(UserContentGuard::forSystem(os, os)), pool(p) {}
};

// Measures each target of the rule; failures become warnings. Each target
// and each file counted is published through progress.
RuleTargetsScan scanRuleTargets(const AnalysisSystem& system, const CancellationToken& token,
                                const CleanRule& rule, const ProgressSink& progress = {});

std::int64_t calculatedRisk(std::string_view path, std::int64_t bytes, const CleanRule& rule);
std::string riskLabel(std::int64_t score);

struct RecycleBinTotals {
    std::int64_t bytes = 0;
    std::int64_t items = 0;
};
Result<RecycleBinTotals> queryRecycleBin(const os::Shell& shell);

// The report of Analyze for rules already selected, in catalog order; the
// same to the byte whatever the pool (a pool of its own when system has none).
// Its targets (each path, the Recycle Bin) and files are published through
// progress as they are measured.
Result<ScanReport> analyzeRules(const AnalysisSystem& system, const CancellationToken& token,
                                const std::vector<CleanRule>& rules, os::TimePoint startedAt,
                                const ProgressSink& progress = {});

}  // namespace tidora
