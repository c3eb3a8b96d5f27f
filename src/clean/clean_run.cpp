#include "clean/clean_run.h"

#include <algorithm>
#include <optional>

#include "catalog/rule_owners.h"
#include "clean/rule_execution.h"
#include "clean/system_commands.h"
#include "common/count_sentence.h"
#include "common/counters.h"
#include "common/system_programs.h"
#include "common/time_format.h"
#include "quarantine/quarantine_move.h"
#include "quarantine/quarantine_manifest.h"
#include "records/clean_result.h"
#include "records/ids.h"

namespace tidora {
using namespace std::chrono_literals;

ActionResult createRestorePoint(const os::Os& os) {
    const auto now = os.now();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    // "2025-03-14T09:26:53+03:00" -> "20250314_0926"
    const std::string stamp = formatRFC3339(seconds, os.utcOffsetSeconds(now));
    const std::string description = "ZenvoraTidora_" + stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2) +
                                    "_" + stamp.substr(11, 2) + stamp.substr(14, 2);
    return runWindowsSystemCommandAction(
        os, "Geri yükleme noktası", 300s, kPowerShellInSystemFolder,
        {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
         "Checkpoint-Computer -Description '" + description + "' -RestorePointType 'MODIFY_SETTINGS'"});
}

CleanResult executeClean(const os::Os& os, const std::vector<CleanRule>& rules, const CleanRequest& request,
                         const OperationControl& control, const os::RunningProcesses* processes, WalkPool* pool) {
    CleanResult result;
    result.ok = true;
    const ProgressSink& progress = control.progress;
    std::vector<std::string> allowedRoots;
    std::int64_t targets = (request.restorePoint ? 1 : 0) + (request.flushDns ? 1 : 0) + (request.dism ? 1 : 0);
    for (const CleanRule& rule : rules) {
        allowedRoots.insert(allowedRoots.end(), rule.paths.begin(), rule.paths.end());
        targets += ruleTargetCount(rule);
    }
    progress.addTargets(targets);
    StoppedWork stopped;
    std::int64_t failuresExplained = 0;
    // A maintenance action runs unless a cancel came before it; its program
    // cannot be stopped halfway.
    const auto runs = [&](const char* name) {
        if (control.cancel.cancelled()) {
            ++stopped.targetsNotStarted;
            return false;
        }
        progress.beginTarget(name, "");
        progress.setPhase(OperationPhase::Command);
        return true;
    };

    std::optional<QuarantineManifest> manifest;
    if (request.quarantine) {
        manifest = QuarantineManifest{kQuarantineManifestVersion, newId(os, os, "rollback"),
                                      os::localTimestamp(os, os.now()), {}};
    }

    if (request.restorePoint && runs("Geri yükleme noktası")) {
        ActionResult restorePoint = createRestorePoint(os);
        restorePoint.requiresAdmin = true;
        recordAction(result, std::move(restorePoint));
        progress.targetDone();
    }
    for (const CleanRule& rule : rules) {
        if (control.cancel.cancelled()) {
            stopped.targetsNotStarted += ruleTargetCount(rule);
            continue;
        }
        // Asked again for each rule, right before it starts: the plan was
        // checked a moment ago, but a program may have started since.
        if (const auto owner = runningRuleOwner(processes, rule); !owner || *owner) {
            ActionResult held;
            held.name = rule.name;
            held.requiresAdmin = rule.requiresAdmin;
            held.ok = true;
            held.skipped = true;
            held.status = ActionStatus::Completed;
            held.message = "Hiçbir dosyaya dokunulmadı: " + ownerHeldBackReason(owner);
            result.warnings.push_back(rule.name + ": " + held.message);
            recordAction(result, std::move(held));
            for (std::int64_t i = 0; i < ruleTargetCount(rule); ++i) {
                progress.beginTarget(rule.name, "");
                progress.targetDone();
            }
            continue;
        }
        RuleExecution execution =
            executeRule(os, allowedRoots, manifest ? &*manifest : nullptr, rule, request, control, pool);
        if (execution.interrupted) ++stopped.targetsInterrupted;
        stopped.filesNotMoved = addCapped(stopped.filesNotMoved, execution.filesNotMoved);
        stopped.targetsNotStarted += execution.targetsNotStarted;
        for (std::string& warning : execution.warnings) result.warnings.push_back(std::move(warning));
        failuresExplained = addCapped(failuresExplained, execution.failuresExplained);
        for (ActionResult& action : execution.actions) {
            result.deletedFiles = addCapped(result.deletedFiles, action.deletedFiles);
            result.freedBytes = addCapped(result.freedBytes, action.freedBytes);
            result.quarantinedBytes = addCapped(result.quarantinedBytes, action.quarantinedBytes);
            result.failed = addCapped(result.failed, action.failed);
            recordAction(result, std::move(action));
        }
    }
    if (request.flushDns && runs("DNS Flush")) {
        ActionResult flush = runWindowsSystemCommandAction(os, "DNS Flush", 90s, "ipconfig.exe", {"/flushdns"});
        flush.status = finishedStatus(flush.ok);
        recordAction(result, std::move(flush));
        progress.targetDone();
    }
    if (request.dism && runs("DISM bileşen temizliği")) {
        ActionResult dism = runWindowsSystemCommandAction(os, "DISM bileşen temizliği", 600s, "DISM.exe",
                                                          {"/Online", "/Cleanup-Image", "/StartComponentCleanup"});
        dism.requiresAdmin = true;
        dism.status = finishedStatus(dism.ok);
        recordAction(result, std::move(dism));
        progress.targetDone();
    }

    // Sealed however the clean ended: a stopped one keeps what moved.
    Status sealed;
    if (manifest) {
        progress.beginTarget("", "");
        progress.setPhase(OperationPhase::Sealing);
        sealed = sealQuarantineJob(os, *manifest, result);
        if (!sealed) result.warnings.push_back(unsealedJobWarning(sealed.error()));
    }

    if (result.failed > 0) {
        std::string warning;
        if (result.deletedFiles > 0 || result.quarantinedBytes > 0) {
            result.ok = true;
            result.partial = false;
            // Failures whose reason a warning gives already (a full disk,
            // say) are not said to be locked files.
            const std::int64_t unexplained = std::max<std::int64_t>(result.failed - failuresExplained, 0);
            if (unexplained > 0) {
                warning = countSentence(unexplained, " dosya veya klasör kilitli/erişilemez olduğu için atlandı.");
            }
        } else {
            result.ok = false;
            result.partial = true;
            warning = countSentence(result.failed, " dosya veya klasör temizlenemedi.");
        }
        if (!warning.empty()) result.warnings.push_back(std::move(warning));
    }
    // No file was lost, but the job's record is not the final one.
    if (!sealed) result.partial = true;
    // After the accounting above, which would call a stopped clean that did
    // something a success.
    recordStop(result, stopped);
    return result;
}

}  // namespace tidora
