/*
 * Turns a clean request into a plan of measured actions, and reduces request and plan to hashes so
 * that a run can be tied to what was shown. buildCleanPlan refuses combinations that cannot run
 * together, notes the keep list and raised ages, sets aside rules held back for their owners, then
 * scans the rest and writes actions for the targets worth cleaning. Maintenance steps follow as
 * actions without a rule key or path. CleanPlanStore hands both hash functions to SealedPlanStore,
 * which calls them when a plan is sealed and again when it is taken, and refuses if either hash
 * differs.
 */
#include "analysis/plans.h"

#include <algorithm>
#include <set>

#include "analysis/analysis.h"
#include "catalog/rule_owners.h"
#include "catalog/keep_list.h"
#include "catalog/rules.h"
#include "catalog/target_names.h"
#include "common/counters.h"
#include "common/sha256.h"
#include "common/text.h"
#include "records/records_json.h"
#include "records/ids.h"

namespace tidora {
namespace {

// A step that belongs to no catalog rule and is not measured: its status and reason are fixed here
// rather than worked out from a scan. Plain character pointers let the definitions below be
// constexpr.
struct MaintenanceAction {
    const char* name;
    bool requiresAdmin;
    PlannedStatus status;
    const char* reason;
};

// Status and requiresAdmin are kept in step by hand: Admin goes with true, Ready with false.
// buildCleanPlan raises requiresElevation itself when it adds an admin step, as nothing derives it
// from these records.
constexpr MaintenanceAction kRestorePoint{"Geri yükleme noktası", true, PlannedStatus::Admin, "Yönetici yetkisi gerekir"};
constexpr MaintenanceAction kFlushDns{"DNS önbelleği", false, PlannedStatus::Ready, "Sistem komutu çalıştırılacak"};
constexpr MaintenanceAction kDism{"DISM bileşen temizliği", true, PlannedStatus::Admin, "Yönetici yetkisi gerekir"};

// Leaves ruleKey and path empty, so cleanPlanSnapshotHash passes over these actions; a change in
// them is caught by cleanPlanRequestHash, which holds restorePoint, flushDns and dism.
PlannedAction maintenanceAction(const MaintenanceAction& definition) {
    PlannedAction action;
    action.name = definition.name;
    action.category = "Bakım";
    action.requiresAdmin = definition.requiresAdmin;
    action.status = definition.status;
    action.reason = definition.reason;
    return action;
}

// Lists that differ in order alone give the same array and hence the same hash. Duplicates stay; a
// caller that wants them gone removes them first, as cleanPlanRequestHash does with a set.
Json sortedStrings(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    Json array = Json::array();
    for (std::string& value : values) array.push_back(std::move(value));
    return array;
}

}  // namespace

Result<std::string> hashJson(const Json& record) {
    std::string bytes;
    try {
        // Strict: text that is not UTF-8 fails instead of being replaced, so
        // two different texts can never hash alike.
        bytes = record.dump();
    } catch (const Json::exception&) {
        return fail("kayıt JSON olarak yazılamadı");
    }
    return sha256Hex(bytes);
}

// Keys are trimmed, blank ones dropped and repeats merged, so " b", "a", "b " hashes like "a",
// "b". planId is left out because the request that takes a plan names it, while the one the plan
// was made for need not. An option added to CleanRequest has to be added here too, or changing it
// after the plan was shown would go unnoticed.
Result<std::string> cleanPlanRequestHash(const CleanRequest& request) {
    std::set<std::string> keys;
    for (const std::string& key : request.ruleKeys) {
        std::string trimmed = trimSpace(key);
        if (!trimmed.empty()) keys.insert(std::move(trimmed));
    }
    Json snapshot = Json::object();
    snapshot["ruleKeys"] = sortedStrings({keys.begin(), keys.end()});
    snapshot["restorePoint"] = request.restorePoint;
    snapshot["flushDns"] = request.flushDns;
    snapshot["storeCache"] = request.storeCache;
    snapshot["dism"] = request.dism;
    snapshot["quarantine"] = request.quarantine;
    snapshot["allowElevation"] = request.allowElevation;
    return hashJson(snapshot);
}

// Covers which rules and paths the plan acts on, not how much: byte and file counts are left out,
// so a folder that merely grew still matches. An ordinary target that became empty drops out of a
// rebuilt plan and so changes the hash. A rule with two planned paths puts its key in twice.
Result<std::string> cleanPlanSnapshotHash(const CleanPlan& plan) {
    std::vector<std::string> keys;
    std::vector<std::string> paths;
    for (const PlannedAction& action : plan.actions) {
        if (!action.ruleKey.empty()) keys.push_back(action.ruleKey);
        if (!action.path.empty()) paths.push_back(action.path);
    }
    Json snapshot = Json::object();
    snapshot["ruleKeys"] = sortedStrings(std::move(keys));
    snapshot["paths"] = sortedStrings(std::move(paths));
    snapshot["requiresElevation"] = plan.requiresElevation;
    snapshot["reversible"] = plan.reversible;
    // Only a plan made under a keep list carries one, so the hash of every
    // other plan is as it always was.
    if (!plan.keepSnapshot.empty()) snapshot["keep"] = plan.keepSnapshot;
    if (!plan.minimumAgeSnapshot.empty()) snapshot["minimumAges"] = plan.minimumAgeSnapshot;
    return hashJson(snapshot);
}

// Rounds hours up to whole days, so a 25-hour minimum is not shown as one day: 24 gives (24 + 23)
// / 24 = 1, 25 gives 48 / 24 = 2. Zero or less means the rule has no minimum age.
std::string ruleReadyReason(const CleanRule& rule) {
    if (rule.minAgeHours <= 0) return "Hazır";
    const std::int64_t days = (rule.minAgeHours + 23) / 24;
    return "En az " + std::to_string(days) + " gündür değişmeyen dosyalar";
}

// The refusals come before the first scan, so a request that cannot run costs no walk of the disk.
Result<CleanPlan> buildCleanPlan(const os::Os& os, const std::vector<CleanRule>& catalog, const CleanRequest& request,
                                 const os::RunningProcesses* processes) {
    if (request.storeCache) {
        return fail("Microsoft Store cache temizliği güvenli sağlayıcı entegrasyonu tamamlanana kadar devre dışıdır");
    }
    auto selected = selectRulesForCleanRequest(catalog, request);
    if (!selected) return selected.error();

    bool adminSide = request.restorePoint || request.dism;
    bool userSide = request.flushDns || request.storeCache;
    // The conditional picks which flag is set. A rule of each kind, or dism together with
    // flushDns, sets both and is refused.
    for (const CleanRule& rule : *selected) (rule.requiresAdmin ? adminSide : userSide) = true;
    if (adminSide && userSide) {
        return fail(
            "güvenlik nedeniyle normal kullanıcı ve yönetici hedefleri aynı temizlik işleminde çalıştırılamaz; "
            "hedefleri ayrı ayrı çalıştırın");
    }
    if (adminSide && request.quarantine) {
        return fail(
            "yönetici hedefleri için güvenli makine karantinası henüz etkin değil; karantina seçimini kapatın veya "
            "yalnızca normal kullanıcı hedeflerini seçin");
    }

    CleanPlan plan;
    plan.id = newId(os, os, "plan");
    plan.createdAt = os::localTimestamp(os, os.now());
    plan.actions = List<PlannedAction>::empty();
    plan.warnings = List<std::string>::empty();
    plan.reversible = request.quarantine;
    for (const CleanRule& rule : *selected) {
        // The first keep list found stands for the whole plan. It is looked for in the full
        // selection, so a rule held back below for its running owner can still supply it.
        if (!rule.keep || !plan.keepSnapshot.empty()) continue;
        Json entries = Json::array();
        for (const KeepEntry& entry : rule.keep->entries()) entries.push_back(toJson(entry));
        plan.keepSnapshot = dumpCompact(entries);
    }
    // Raised minimums bind the plan as the keep list does: a clean under a
    // lower one would take files the plan never showed.
    Json raised = Json::array();
    for (const CleanRule& rule : *selected) {
        // Only raised rules are listed, as pairs of key and hours, so a minimum raised to 72 adds
        // the rule's key with 72 and an unraised one adds nothing.
        if (rule.minAgeRaised) raised.push_back(Json::array({rule.key, rule.minAgeHours}));
    }
    if (!raised.empty()) plan.minimumAgeSnapshot = dumpCompact(raised);
    const CancellationToken never;
    // Moves the rules out of selected, so the loops above that read it have to stay before this
    // call.
    OwnerScreen screen = screenRunningOwners(processes, std::move(*selected));
    for (std::string& warning : screen.warnings) plan.warnings.push_back(std::move(warning));
    TargetNamer nameOf(os);
    for (const CleanRule& rule : screen.rules) {
        if (rule.handler == RuleHandler::Guidance) {
            plan.warnings.push_back(rule.name + ": " + std::string(kPreviousWindowsGuidance));
            continue;
        }
        RuleTargetsScan scan = scanRuleTargets(os, never, rule);
        for (std::string& warning : scan.warnings) plan.warnings.push_back(std::move(warning));
        // The plan's flag starts as the quarantine choice and can only fall. A rule that is not
        // reversible clears it even when none of its targets ends up as an action.
        if (!rule.reversible) plan.reversible = false;
        // These handlers are planned even when the scan measures nothing; for the others a target
        // with no bytes and no files is skipped.
        const bool runsAnyway = rule.handler == RuleHandler::DeliveryOptimization || rule.handler == RuleHandler::Command;
        for (const RuleScanTarget& target : scan.targets) {
            if (target.bytes == 0 && target.files == 0 && !runsAnyway) continue;
            PlannedAction action;
            action.name = nameOf(rule, target.path);
            action.ruleKey = rule.key;
            action.category = rule.category;
            action.path = target.path;
            action.expectedBytes = target.bytes;
            action.expectedFiles = target.files;
            action.risk = calculatedRisk(target.path, target.bytes, rule);
            action.riskLabel = riskLabel(action.risk);
            action.requiresAdmin = rule.requiresAdmin;
            action.reversible = request.quarantine && rule.reversible;
            action.reason = ruleReadyReason(rule);
            if (rule.requiresAdmin) {
                action.reason += " · Yönetici yetkisi gerekebilir";
                action.status = PlannedStatus::Admin;
                plan.requiresElevation = true;
            } else {
                action.status = PlannedStatus::Ready;
            }
            plan.totalBytes = addCapped(plan.totalBytes, target.bytes);
            plan.totalFiles = addCapped(plan.totalFiles, target.files);
            plan.actions.push_back(std::move(action));
        }
    }
    if (request.restorePoint) {
        plan.actions.push_back(maintenanceAction(kRestorePoint));
        plan.requiresElevation = true;
    }
    if (request.flushDns) plan.actions.push_back(maintenanceAction(kFlushDns));
    if (request.dism) {
        plan.actions.push_back(maintenanceAction(kDism));
        plan.requiresElevation = true;
    }
    return plan;
}

// Every text is given, so none of the fallbacks for empty texts in PlanSealTexts applies here. The
// designated initializers have to follow the order in which that struct declares its fields.
CleanPlanStore::CleanPlanStore(const os::Clock& clock)
    : SealedPlanStore(clock, kMaxStoredCleanPlans, kCleanPlanLifetime, cleanPlanRequestHash, cleanPlanSnapshotHash,
                      {
                          .noPlanId = "temizlik başlamadan önce geçerli bir backend planı hazırlanmalıdır",
                          .missing = "temizlik planı bulunamadı, süresi doldu veya daha önce kullanıldı",
                          .expired = "temizlik planının süresi doldu; yeniden analiz yapın",
                          .requestUnsealed = "temizlik isteği özetlenemedi",
                          .planUnsealed = "temizlik planı özetlenemedi",
                          .requestUnreadable = "temizlik isteği doğrulanamadı",
                          .requestChanged =
                              "temizlik seçenekleri plan hazırlandıktan sonra değişti; yeniden analiz yapın",
                          .targetsUnreadable = "güncel temizlik hedefleri doğrulanamadı",
                          .targetsChanged = "temizlik hedefleri planlandıktan sonra değişti; yeniden analiz yapın",
                      }) {}

}  // namespace tidora
