/*
 * Cleans AppData folders picked from an inventory, in two stages that each check the targets anew.
 * buildAppDataCleanupPlan passes every selected item through revalidateAppDataCleanupItem, which
 * turns it into an action with fresh counts or fails the plan. executeAppDataCleanupPlan later
 * walks those actions, deletes caches for good or moves leftovers into one shared quarantine job,
 * and folds each ActionOutcome into the CleanResult. The checks are repeated at execution because
 * programs may have started and folders may have changed since the plan. The quarantine job is
 * sealed after the last action, and a requested stop is recorded at the very end.
 */
#include "appdata/appdata_cleanup.h"

#include <algorithm>
#include <optional>

#include "appdata/known_caches.h"
#include "catalog/keep_list.h"
#include "catalog/platform_paths.h"
#include "common/count_sentence.h"
#include "common/counters.h"
#include "common/text.h"
#include "common/windows_path.h"
#include "files/safe_deletion.h"
#include "os/reparse_point.h"
#include "quarantine/quarantine_move.h"
#include "quarantine/quarantine_manifest.h"
#include "records/clean_result.h"
#include "records/ids.h"

namespace tidora {
namespace {

// The trusted AppData root strictly containing path, or "".
std::string trustedRootStrictlyAbove(const os::Os& os, std::string_view path) {
    std::string root = containingTrustedUserStateRoot(os, os, path);
    // An item that is the root itself also gets the empty string, which the caller turns into a
    // refusal, so no planned action can name a whole AppData root.
    if (root.empty() || winpath::samePath(root, path) || !winpath::isWithinPath(path, root)) return {};
    return root;
}

// Makes the delete action for a cache. The rule is looked up again from key and path together, so
// the key stored in the inventory is not enough by itself, and the counts come from a new scan
// instead of the item's old numbers.
Result<AppDataCleanupAction> revalidateCache(const os::Os& os, const AppDataCleanupContext& context,
                                             const AppDataInventoryItem& item) {
    auto rule = trustedAppDataCacheRule(os, item.ruleKey, item.path, context.rules);
    if (!rule) return rule.error();
    if (appDataCacheOwnerRunning(rule->key, context.running)) {
        return fail("ilgili uygulama çalışıyor; uygulamayı kapatıp envanteri yenileyin");
    }
    // No deadline but the scan's own time and file limits.
    const AppDataFolderScan scan = scanAppDataFolder(os, os, CancellationToken(), item.path, {});
    // A scan cut short by its limits would put too small a count in front of the user, so it
    // refuses the item instead.
    if (!scan.complete) return fail("cache taraması tamamlanamadı");
    return AppDataCleanupAction{.itemId = item.id,
                                .name = item.name,
                                .path = item.path,
                                .action = AppDataAction::DeleteCache,
                                .expectedBytes = scan.totalBytes,
                                .expectedFiles = scan.fileCount,
                                .reversible = false,
                                .requiresAdmin = false,
                                .reason = std::string(kAppDataCacheReason),
                                .ruleKey = rule->key};
}

// Runs the inventory again for this single path and judges the fresh result; from the old item it
// takes just the id, name, path and scope. The installed-software evidence in the context
// therefore has to be filled before a leftover gets here.
Result<AppDataCleanupAction> revalidateLeftover(const os::Os& os, const AppDataCleanupContext& context,
                                                const AppDataInventoryItem& item) {
    const AppDataInventoryItem fresh =
        inventoryAppDataPath(os, CancellationToken(), item.path, item.name, item.scope, context.evidence, context.running, {}).item;
    const bool candidate = fresh.classification == AppDataClassification::Review ||
                           fresh.classification == AppDataClassification::RemovedAppData;
    // A folder that is still a candidate in every way but its size is
    // refused below for the limit it passed, not as no longer a candidate.
    const bool overLimit = fresh.fileCount > kAppDataQuarantineFileLimit;
    if (!candidate || !fresh.scanComplete || !(fresh.selectable || overLimit) ||
        fresh.recommendedAction != AppDataAction::QuarantineLeftover) {
        return fail("klasör artık güvenli bir inceleme adayı değil");
    }
    if (fresh.fileCount < 1 || overLimit) return fail("klasör karantina dosya sınırını aşıyor");
    // lstat looks at the entry itself and does not follow a link, so a folder replaced by a link
    // or junction is refused here. A failed lstat refuses as well.
    const auto info = os.lstat(item.path);
    if (!info || !info->isDirectory() || isReparsePoint(os, item.path, &*info)) {
        return fail("artık adayı normal bir klasör değil");
    }
    return AppDataCleanupAction{
        .itemId = item.id,
        .name = item.name,
        .path = item.path,
        .action = AppDataAction::QuarantineLeftover,
        .expectedBytes = fresh.sizeBytes,
        .expectedFiles = fresh.fileCount,
        .reversible = true,
        .requiresAdmin = false,
        .reason = std::string(fresh.classification == AppDataClassification::RemovedAppData
                                  ? kAppDataRemovedLeftoverReason
                                  : kAppDataReviewLeftoverReason),
        .ruleKey = std::string(kAppDataLeftoverRuleKey)};
}

// What one action did: its counters, and the error that stopped it, if any;
// or that a cancel stopped it halfway, with the files it left in place.
struct ActionOutcome {
    // May hold work already done even when error is set: a cleanup that fails midway still reports
    // the files it had handled.
    PathCleanCounters counters;
    std::optional<Error> error;
    std::string message;
    bool stopped = false;
    // Filled by quarantineLeftover; deleteCache leaves it at zero.
    std::int64_t notMoved = 0;
    // What the user-content guard kept, as warnings of the clean.
    std::vector<std::string> refusals;
};

// Checks rule and owner once more right before deleting. The running set is read once at the start
// of the execution, not per action, so a program started during an earlier action is not seen
// here.
ActionOutcome deleteCache(const os::Os& os, const RunningApplicationSet& running, const std::vector<CleanRule>& rules,
                          const AppDataCleanupAction& action, const OperationControl& control, WalkPool* lent) {
    auto rule = trustedAppDataCacheRule(os, action.ruleKey, action.path, rules);
    if (!rule) return {.error = rule.error()};
    if (appDataCacheOwnerRunning(rule->key, running)) {
        return {.error = Error("ilgili uygulama temizlik başlamadan önce çalıştırıldı")};
    }
    std::optional<WalkPool> own;
    // A pool is built only when the caller lends none. Holding it in the optional keeps it alive
    // until the function returns, after cleanRulePath has finished with the pointer.
    WalkPool* pool = lent != nullptr ? lent : &own.emplace();
    const UserContentGuard guard = UserContentGuard::forSystem(os, os);
    PathCleanOutcome outcome = cleanRulePath(os, os, guard, action.path, {action.path}, *rule, pool, control);
    ActionOutcome result{.counters = outcome.counters, .stopped = outcome.stopped, .refusals = guard.takeRefusals(action.path)};
    // A stop is not an error: it travels in the stopped flag, and the executor words it
    // differently. An outcome from here thus never has both.
    if (!outcome.status && !outcome.stopped) result.error = outcome.status.error();
    result.message = countSentence(outcome.counters.processed, " cache dosyası kalıcı silindi.");
    return result;
}

// Removes the emptied leftover folder itself, through its parent opened
// from the trusted root down; a folder that is not empty, or no longer a
// plain folder, stays.
void removeEmptiedLeftover(const os::Os& os, std::string_view root, const std::string& path) {
    auto parent = openFolderChain(os, root, winpath::dir(path), MissingFolders::Refuse);
    // Best effort: the files are already in quarantine by now, so failing to open the parent or to
    // remove the folder leaves an empty folder behind and does not change the action's outcome.
    if (!parent) return;
    (void)(*parent)->removeEmptyDirectory(winpath::base(path));
}

// Moves the leftover's files into the job behind manifest, which is shared by all leftovers of one
// execution, then removes the emptied folder. Root and path are checked again here because the
// plan's own check may be old by the time the move starts.
ActionOutcome quarantineLeftover(const os::Os& os, QuarantineManifest* manifest, const AppDataCleanupAction& action,
                                 const std::shared_ptr<const KeepList>& keep, const OperationControl& control) {
    const std::string root = containingTrustedUserStateRoot(os, os, action.path);
    if (root.empty()) return {.error = Error("artık adayı güvenilir AppData kökü dışında")};
    if (Status checked = ensureNoReparseComponents(os, root, action.path); !checked) return {.error = checked.error()};
    const UserContentGuard guard = UserContentGuard::forSystem(os, os);
    QuarantineOutcome outcome = quarantineRulePath(os, guard, action.path, {action.path}, manifest,
                                                   appDataLeftoverQuarantineRule(action, keep), control);
    ActionOutcome result{.counters = outcome.counters,
                         .stopped = outcome.stopped,
                         .notMoved = outcome.notMoved,
                         .refusals = guard.takeRefusals(action.path)};
    // The stop is tested first so that a halted move neither touches the folder nor shows up as an
    // error.
    if (outcome.stopped) {
        // Files stay in the folder: it stays too.
    } else if (outcome.status) {
        removeEmptiedLeftover(os, root, action.path);
    } else {
        result.error = outcome.status.error();
    }
    result.message = countSentence(outcome.counters.processed, " dosya korumalı karantinaya taşındı.");
    // Files that could not be moved are told after the moved ones, in the same message, with the
    // text of the failure that quarantineRulePath handed back.
    if (outcome.moveFailure) {
        result.message += " " + countSentence(outcome.counters.failed, " dosya taşınamadı") + ": " +
                          outcome.moveFailure->text();
    }
    return result;
}

}  // namespace

// Both kinds of item pass the same gate before their own checks: selectable, not on the keep list,
// strictly below a trusted root, and no link on the way. The checks that need no folder scan come
// first, so a refused item costs little.
Result<AppDataCleanupAction> revalidateAppDataCleanupItem(const os::Os& os, const AppDataCleanupContext& context,
                                                          const AppDataInventoryItem& item) {
    if (!item.selectable || trimSpace(item.id).empty()) return fail("öğe temizleme için yetkilendirilmemiş");
    // The keep list as it stands now, not as it stood at the inventory.
    if (const auto keep = keepListOf(context.rules)) {
        if (auto reason = appDataKeptReason(*keep, item)) return fail("öğe koruma listesinde: " + *reason);
    }
    const std::string root = trustedRootStrictlyAbove(os, item.path);
    if (root.empty()) return fail("hedef güvenilir kullanıcı AppData kökü dışında");
    // The root test above compares path text alone. A junction between root and target could lead
    // outside the root while the text still looks right, so the components on disk are checked
    // too.
    if (Status checked = ensureNoReparseComponents(os, root, item.path); !checked) {
        return failWrapped("hedef yol güvenli değil", checked.error());
    }
    switch (item.recommendedAction) {
        case AppDataAction::DeleteCache:
            return revalidateCache(os, context, item);
        case AppDataAction::QuarantineLeftover:
            return revalidateLeftover(os, context, item);
        default:
            return fail("öğe için desteklenen bir AppData işlemi yok");
    }
}

// All or nothing for failures: one item that no longer passes fails the whole plan with its name,
// so the user is not shown a plan that silently lacks something they picked.
Result<AppDataCleanupPlan> buildAppDataCleanupPlan(const InventorySources& sources,
                                                   const StoredAppDataInventory& inventory,
                                                   const AppDataCleanupRequest& request) {
    const os::Os& os = sources.evidence.os;
    auto items = selectedAppDataInventoryItems(request.itemIds, inventory);
    if (!items) return items.error();
    auto rules = appDataCleanupRules(os, sources.rules);
    if (!rules) return rules.error();
    auto running = platformRunningApplicationNames(sources.processes);
    if (!running) return failWrapped("çalışan uygulama envanteri doğrulanamadı", running.error());

    InstalledEvidenceIndex index;
    // Collecting evidence of installed software is needed for leftovers alone. With caches only,
    // the index stays empty, which does no harm because revalidateCache does not read it.
    const bool leftoverSelected = std::any_of(items->begin(), items->end(), [](const AppDataInventoryItem& item) {
        return item.recommendedAction == AppDataAction::QuarantineLeftover;
    });
    if (leftoverSelected) {
        // Without every source a folder could look orphaned only because
        // its program's record was not read: no leftover plan then.
        const EvidenceAndWarnings collected =
            platformInstalledSoftwareEvidence(sources.evidence, CancellationToken());
        if (!collected.warnings.empty()) {
            return fail("kurulu uygulama kanıtı eksik; AppData artık planı güvenli biçimde hazırlanamadı");
        }
        index = buildInstalledEvidenceIndex(deduplicateInstalledEvidence(collected.evidence));
    }

    AppDataCleanupPlan plan;
    plan.id = newId(os, os, "appdata-plan");
    plan.inventoryId = inventory.report.id;
    plan.createdAt = os::localTimestamp(os, os.now());
    plan.actions = List<AppDataCleanupAction>::empty();
    plan.warnings = List<std::string>::empty();
    const AppDataCleanupContext context{*rules, index, *running};
    for (const AppDataInventoryItem& item : *items) {
        auto action = revalidateAppDataCleanupItem(os, context, item);
        if (!action) return failWrapped(item.name + " yeniden doğrulanamadı", action.error());
        // A cache that has been emptied since the inventory is dropped quietly. A leftover does
        // not get this far with no files, as revalidateLeftover refuses a count below one.
        if (action->expectedFiles == 0) continue;
        addAppDataCleanupAction(plan, std::move(*action));
    }
    if (plan.actions.isEmpty()) {
        return fail("seçilen AppData hedeflerinde temizlenecek dosya kalmadı; envanteri yenileyin");
    }
    setAppDataCleanupPlanWarnings(plan);
    return plan;
}

// Dresses one leftover as a catalog-style rule so that quarantineRulePath can treat it like any
// other. Its only path is the action's folder, it has no minimum age, and both default flags are
// off. The keep list travels with it and may be null when the catalog has none.
CleanRule appDataLeftoverQuarantineRule(const AppDataCleanupAction& action, std::shared_ptr<const KeepList> keep) {
    CleanRule rule;
    rule.keep = std::move(keep);
    rule.key = action.ruleKey;
    rule.name = action.name;
    rule.category = "AppData Artığı";
    rule.description = "";
    rule.paths = {action.path};
    rule.handler = RuleHandler::Filesystem;
    rule.minAgeHours = 0;
    rule.risk = 55;
    rule.defaultSafe = false;
    rule.defaultAggressive = false;
    rule.requiresAdmin = false;
    rule.reversible = true;
    rule.supportsPreview = true;
    return rule;
}

// Returns an error only before the first action, when the plan is empty or the rules or running
// programs cannot be read. From then on problems go into the CleanResult, since files may already
// be gone or moved and the caller must learn which.
Result<CleanResult> executeAppDataCleanupPlan(const os::Os& os, const os::RunningProcesses& processes,
                                              const std::vector<CleanRule>& catalog, const AppDataCleanupPlan& plan,
                                              const OperationControl& control, WalkPool* pool) {
    if (plan.actions.isEmpty()) return fail("AppData temizleme planı boş");
    auto rules = appDataCleanupRules(os, catalog);
    if (!rules) return rules.error();
    auto running = platformRunningApplicationNames(processes);
    // Without the process list nothing could tell whether a cache's owner is closed, so no action
    // runs at all.
    if (!running) return failWrapped("çalışan uygulama envanteri doğrulanamadı", running.error());

    CleanResult result;
    result.ok = true;
    result.warnings = List<std::string>::empty();
    result.actions = List<ActionResult>::empty();
    // A job for every plan that moves a leftover, even one whose files are
    // all empty (no quarantined bytes, yet files to take back).
    std::optional<QuarantineManifest> manifest;
    const bool movesLeftovers = std::any_of(plan.actions.begin(), plan.actions.end(), [](const AppDataCleanupAction& action) {
        return action.action == AppDataAction::QuarantineLeftover;
    });
    if (movesLeftovers) {
        manifest = QuarantineManifest{kQuarantineManifestVersion, newId(os, os, "rollback"),
                                      os::localTimestamp(os, os.now()), {}};
    }

    const ProgressSink& progress = control.progress;
    progress.addTargets(static_cast<std::int64_t>(plan.actions.size()));
    StoppedWork stopped;
    for (const AppDataCleanupAction& action : plan.actions) {
        // Nothing further starts once a stop is asked for.
        if (control.cancel.cancelled()) {
            // Actions skipped this way get no ActionResult; they are just counted. The loop goes
            // on instead of breaking so that each of the remaining ones is counted.
            ++stopped.targetsNotStarted;
            continue;
        }
        progress.beginTarget(action.name, action.path);
        ActionOutcome outcome;
        switch (action.action) {
            case AppDataAction::DeleteCache:
                progress.setPhase(OperationPhase::Deleting);
                outcome = deleteCache(os, *running, *rules, action, control, pool);
                break;
            case AppDataAction::QuarantineLeftover:
                progress.setPhase(OperationPhase::Walking);
                // The manifest exists whenever this case is reached, because movesLeftovers looked
                // for the same action kind. The keep list is the catalog's current one, not one
                // saved with the plan.
                outcome = quarantineLeftover(os, manifest ? &*manifest : nullptr, action, keepListOf(catalog), control);
                break;
            default:
                outcome.error = Error("desteklenmeyen AppData plan eylemi");
                break;
        }
        for (std::string& refused : outcome.refusals) result.warnings.push_back(std::move(refused));
        ActionResult done;
        done.name = action.name;
        done.reversible = action.reversible;
        done.deletedFiles = outcome.counters.processed;
        done.freedBytes = outcome.counters.freedBytes;
        done.quarantinedBytes = outcome.counters.quarantinedBytes;
        done.failed = outcome.counters.failed;
        done.message = std::move(outcome.message);
        // Some failures are tolerated as long as something was done: 5 processed and 2 failed is
        // ok, 0 processed and 2 failed is not. Nothing processed and nothing failed counts as ok
        // too.
        done.ok = !outcome.error && (done.failed == 0 || done.deletedFiles > 0);
        // An action that failed on every file it tried and did nothing else
        // is reported as failed, not as completed.
        done.status = done.ok ? ActionStatus::Completed : ActionStatus::Failed;
        // Counts the error itself as one failure, so an action refused before it touched a file
        // gives failed = 1 and not 0. The error's text replaces the count sentence, while the
        // counters keep the work done before it.
        if (outcome.error) {
            done.failed = addCapped(done.failed, 1);
            done.message = outcome.error->text();
        }
        // A stopped action is marked failed but adds nothing to the failed count, so that number
        // stays one of real failures. An action that ended with an error is still reported as done
        // to progress; a stopped one is not.
        if (outcome.stopped) {
            ++stopped.targetsInterrupted;
            stopped.filesNotMoved = addCapped(stopped.filesNotMoved, outcome.notMoved);
            // In-use files count as work seen, so "nothing was processed" is said only if all
            // three are zero. A stop after 3 deleted files keeps the sentence with that count and
            // appends the note about the stop.
            const bool nothing = done.deletedFiles == 0 && outcome.counters.failed == 0 && outcome.counters.inUse == 0;
            done.message = nothing ? std::string("Kullanıcı isteğiyle durduruldu; hiçbir dosya işlenmedi.")
                                   : done.message + " Kullanıcı isteğiyle yarıda durduruldu.";
            done.ok = false;
            done.status = ActionStatus::Failed;
        } else {
            progress.targetDone();
        }
        // The totals are added up before recordAction, which takes done over by move.
        result.deletedFiles = addCapped(result.deletedFiles, done.deletedFiles);
        result.freedBytes = addCapped(result.freedBytes, done.freedBytes);
        result.quarantinedBytes = addCapped(result.quarantinedBytes, done.quarantinedBytes);
        result.failed = addCapped(result.failed, done.failed);
        recordAction(result, std::move(done));
    }

    // Starts as success, so an execution without leftovers, and hence without a manifest, passes
    // the later test of sealed as if its job had been written.
    Status sealed;
    if (manifest) {
        progress.beginTarget("", "");
        progress.setPhase(OperationPhase::Sealing);
        // Runs after a stop too, and even if no leftover was started, because files moved before
        // the stop need their job record to be taken back.
        sealed = sealQuarantineJob(os, *manifest, result);
        // A failed seal becomes a warning rather than a returned error: the files have already
        // been moved, and an error would drop the account of them.
        if (!sealed) result.warnings.push_back(unsealedJobWarning(sealed.error()));
    }

    if (result.failed < 1) {
        result.ok = true;
    } else if (result.deletedFiles > 0 || result.quarantinedBytes > 0) {
        result.ok = true;
        result.partial = false;
    } else {
        result.ok = false;
        result.partial = true;
    }
    // No file was lost, but the job's record is not the final one.
    if (!sealed) result.partial = true;
    // After the verdict above, which would call a stopped cleanup that did
    // something a success.
    recordStop(result, stopped);
    return result;
}

}  // namespace tidora
