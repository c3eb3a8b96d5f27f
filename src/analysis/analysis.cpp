/*
 * Measures what the cleaning rules would take and turns it into a report with risk scores.
 * analyzeRules drops the rules whose owner may be running, announces the number of targets to the
 * progress sink, and passes the remaining rules one by one to scanRuleTargets. That scan returns
 * targets, kept parts and warnings; targets that hold something become scored items and feed the
 * totals, while kept parts are listed apart. A failed measurement ends as a warning, but a
 * cancelled analysis gives an error and no report.
 */
#include "analysis/analysis.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "catalog/keep_list.h"
#include "catalog/rule_owners.h"
#include "catalog/rules.h"
#include "catalog/target_names.h"
#include "common/case_folding.h"
#include "common/counters.h"
#include "files/file_walk.h"

namespace tidora {
namespace {

constexpr std::int64_t kOneGiB = 1073741824;
constexpr std::int64_t kCriticalScore = 75;
constexpr std::string_view kCancelledMessage = "analiz kullanıcı tarafından iptal edildi";

}  // namespace

// Measures one rule. The Recycle Bin has no paths to walk, so its totals come from the shell and
// it counts as a single target.
RuleTargetsScan scanRuleTargets(const AnalysisSystem& system, const CancellationToken& token,
                                const CleanRule& rule, const ProgressSink& progress) {
    RuleTargetsScan scan;
    if (rule.handler == RuleHandler::RecycleBin) {
        progress.beginTarget(rule.name, kRecycleBinTargetPath);
        const auto bin = queryRecycleBin(system.shell);
        if (!bin) {
            scan.warnings.push_back(rule.name + ": " + bin.error().text());
        } else if (auto reason = wholeTargetKeptReason(system.files, rule, {})) {
            scan.kept.push_back({std::string(kRecycleBinTargetPath), bin->bytes, bin->items, std::move(*reason)});
        } else {
            scan.targets.push_back({std::string(kRecycleBinTargetPath), bin->bytes, bin->items});
            // Reported by hand, since no file walk runs here to do it.
            progress.filesDone(bin->items, bin->bytes);
        }
        // Reached after a failed query and for a kept bin as well, so the one target counted for
        // this rule is always finished.
        progress.targetDone();
        return scan;
    }
    // What is kept is measured as the rule would measure it without the list.
    CleanRule unkept = rule;
    unkept.keep = nullptr;
    // A whole target is listed as kept even with nothing in it; a kept
    // folder inside one only when it holds something the rule would take.
    // The guard still applies, without a word: what it keeps, the list
    // does not keep again.
    const UserContentGuard quiet = system.guard.withOwnRefusals();
    // Gets no progress sink, so the files of kept parts do not add to the progress.
    const auto measureKept = [&](const std::string& path, std::string reason, bool whole) {
        const RuleFilesSum measured =
            sumRuleFiles(system.files, system.clock, quiet, path, unkept, {.cancellation = token, .pool = system.pool});
        // Comes before the test for an empty result, so a failed measurement is reported even when
        // the entry itself is dropped.
        if (!measured.status) scan.warnings.push_back(path + ": " + measured.status.error().text());
        if (!whole && measured.bytes == 0 && measured.files == 0) return;
        scan.kept.push_back({path, measured.bytes, measured.files, std::move(reason)});
    };
    for (const std::string& path : rule.paths) {
        // Returns what was measured so far. analyzeRules looks at the token again after this call
        // and throws that partial scan away.
        if (token.cancelled()) {
            scan.warnings.emplace_back("Analiz kullanıcı tarafından iptal edildi.");
            return scan;
        }
        progress.beginTarget(rule.name, path);
        if (auto reason = wholeTargetKeptReason(system.files, rule, path)) {
            measureKept(path, std::move(*reason), true);
            progress.targetDone();
            continue;
        }
        RuleFilesSum measured =
            sumRuleFiles(system.files, system.clock, system.guard, path, rule,
                         {.cancellation = token, .pool = system.pool, .progress = progress});
        if (!measured.status) scan.warnings.push_back(path + ": " + measured.status.error().text());
        for (std::string& refused : system.guard.takeRefusals(path)) scan.warnings.push_back(std::move(refused));
        // Added even when nothing was found or the walk failed; analyzeRules leaves out the empty
        // ones.
        scan.targets.push_back({path, measured.bytes, measured.files});
        for (KeptFilesSum& part : measured.kept) {
            // Parts kept during the walk appear under the target's path, kept folders inside it
            // under their own.
            scan.kept.push_back({path, part.bytes, part.files, std::move(part.reason)});
        }
        if (rule.keep) {
            const KeepScope scope = rule.keep->scope(system.files, path);
            for (const KeepScope::Inside& inside : scope.foldersInside()) {
                measureKept(inside.path, inside.reason, false);
            }
        }
        progress.targetDone();
    }
    return scan;
}

// Adds to the rule's own risk and stops at 100. Base risk 10 with 2 GiB in C:\Windows\Temp gives
// 10 + 18 + 8 = 36; the same base below C:\Windows\System32 gives 108, so 100.
std::int64_t calculatedRisk(std::string_view path, std::int64_t bytes, const CleanRule& rule) {
    std::int64_t score = rule.risk;
    const std::string lowered = foldCase(path);
    // Needs a separator on both sides: C:\Windows\Temp matches, C:\Windows alone does not.
    if (lowered.find("\\windows\\") != std::string::npos) score += 18;
    if (lowered.find("system32") != std::string::npos || lowered.find("winsxs") != std::string::npos) score += 80;
    if (bytes > kOneGiB) score += 8;
    return std::min<std::int64_t>(score, 100);
}

// Each limit belongs to the higher label: 24 is the lowest label, 25 the second, 50 the third. The
// last limit is the constant that also sets isCritical, so label and flag agree.
std::string riskLabel(std::int64_t score) {
    if (score < 25) return "Düşük";
    if (score < 50) return "Orta";
    if (score < kCriticalScore) return "Yüksek";
    return "Kritik";
}

Result<RecycleBinTotals> queryRecycleBin(const os::Shell& shell) {
    const auto query = shell.queryRecycleBin();
    if (!query) return failWrapped("geri dönüşüm kutusu sorgulanamadı", query.error());
    // The call can succeed and still carry a failure code. Failing HRESULTs are negative; zero and
    // positive ones are successes.
    if (query->hresult < 0) {
        char text[80];
        // The cast shows the code in its usual form: -2147467259 prints as 0x80004005.
        std::snprintf(text, sizeof text, "geri dönüşüm kutusu sorgulanamadı: HRESULT 0x%08X",
                      static_cast<unsigned>(query->hresult));
        return fail(text);
    }
    return RecycleBinTotals{query->totalBytes, query->itemCount};
}

Result<ScanReport> analyzeRules(const AnalysisSystem& system, const CancellationToken& token,
                                const std::vector<CleanRule>& rules, os::TimePoint startedAt,
                                const ProgressSink& progress) {
    // A rule whose owner runs (or may run) is not even measured; the report
    // says so first.
    OwnerScreen screen = screenRunningOwners(system.processes, rules);
    std::int64_t targets = 0;
    // Counts the screened rules, not the ones passed in, because only these are scanned. A Recycle
    // Bin rule and a rule with three paths make 4 targets.
    for (const CleanRule& rule : screen.rules) {
        targets += rule.handler == RuleHandler::RecycleBin ? 1 : static_cast<std::int64_t>(rule.paths.size());
    }
    progress.addTargets(targets);
    progress.setPhase(OperationPhase::Walking);
    // The folders of a target are read side by side on a pool of the
    // analysis's own unless the caller lends one.
    std::optional<WalkPool> ownPool;
    // A copy, so the caller's system does not end up pointing at a pool that goes away with this
    // call. ownPool is declared outside the loop and so serves all rules.
    AnalysisSystem pooled = system;
    if (pooled.pool == nullptr) pooled.pool = &ownPool.emplace();
    ScanReport report;
    report.startedAt = os::localTimestamp(system.clock, startedAt);
    report.items = List<ScanItem>::empty();
    report.warnings = List<std::string>(std::move(screen.warnings));
    report.kept = List<KeptItem>::empty();
    TargetNamer nameOf(system.files);
    for (const CleanRule& rule : screen.rules) {
        if (token.cancelled()) return fail(std::string(kCancelledMessage));
        RuleTargetsScan scan = scanRuleTargets(pooled, token, rule, progress);
        for (std::string& warning : scan.warnings) report.warnings.push_back(std::move(warning));
        for (KeptScanTarget& kept : scan.kept) {
            // Shown as kept with what it holds, never in the totals.
            report.kept.push_back(KeptItem{rule.key, rule.name, rule.category, std::move(kept.path), kept.bytes,
                                           kept.files, std::move(kept.reason)});
        }
        for (const RuleScanTarget& target : scan.targets) {
            // Both must be zero: a target with only empty files is still listed.
            if (target.bytes == 0 && target.files == 0) continue;
            ScanItem item;
            item.ruleKey = rule.key;
            item.name = nameOf(rule, target.path);
            item.category = rule.category;
            item.path = target.path;
            item.sizeBytes = target.bytes;
            item.fileCount = target.files;
            item.risk = calculatedRisk(target.path, target.bytes, rule);
            item.riskLabel = riskLabel(item.risk);
            item.isCritical = item.risk >= kCriticalScore;
            report.totalBytes = addCapped(report.totalBytes, target.bytes);
            report.totalFiles = addCapped(report.totalFiles, target.files);
            report.items.push_back(std::move(item));
        }
    }
    // The check in the loop runs before each rule, so a cancellation during the last one is caught
    // only here.
    if (token.cancelled()) return fail(std::string(kCancelledMessage));
    std::vector<ScanItem>& items = report.items.mutableItems();
    // Largest first; the stable sort leaves items of equal size in the order of the rules and
    // their paths.
    std::stable_sort(items.begin(), items.end(),
                     [](const ScanItem& a, const ScanItem& b) { return a.sizeBytes > b.sizeBytes; });
    std::vector<KeptItem>& kept = report.kept.mutableItems();
    std::stable_sort(kept.begin(), kept.end(),
                     [](const KeptItem& a, const KeptItem& b) { return a.sizeBytes > b.sizeBytes; });
    report.finishedAt = os::localTimestamp(system.clock, system.clock.now());
    return report;
}

}  // namespace tidora
