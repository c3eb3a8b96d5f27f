#include "appdata/known_caches.h"

#include <array>
#include <unordered_set>

#include "appdata/folder_scan.h"
#include "common/software_identity.h"
#include "catalog/platform_paths.h"
#include "catalog/rule_owners.h"
#include "catalog/rules.h"
#include "common/case_folding.h"
#include "common/text.h"
#include "common/windows_path.h"
#include "os/reparse_point.h"
#include "quarantine/quarantine_paths.h"
#include "records/ids.h"

namespace tidora {
namespace {

constexpr std::array<std::string_view, 19> kSafeCacheKeys = {
    "directx_shader",      "thumbnail_icon_cache", "edge_cache",          "edge_beta_cache",
    "edge_dev_cache",      "edge_canary_cache",    "chrome_cache",        "chrome_beta_cache",
    "chrome_dev_cache",    "chrome_canary_cache",  "chrome_testing_cache", "chromium_cache",
    "brave_cache",         "vivaldi_cache",        "nvidia_shader",       "amd_shader",
    "discord_cache",       "teams_classic_cache",  "epic_launcher_cache",
};

// The programs that hold each catalog cache: its browser or application.
std::vector<std::string> ownerProcesses(std::string_view key) {
    if (key.starts_with("edge_")) return {"msedge"};
    if (key.starts_with("chrome_")) return {"chrome"};
    if (key.starts_with("firefox_cache_")) return {"firefox"};
    if (key == "chromium_cache") return {"chromium"};
    if (key == "brave_cache") return {"brave"};
    if (key == "vivaldi_cache") return {"vivaldi"};
    if (key == "discord_cache") return {"discord"};
    if (key == "teams_classic_cache") return {"teams", "msteams"};
    if (key == "epic_launcher_cache") return {"epicgameslauncher"};
    return {};
}

constexpr std::string_view kActiveReason =
    "Doğrulanmış cache yolu, ancak ilgili uygulama çalıştığı için temizlik seçimi kapalı.";
constexpr std::string_view kSafeReason =
    "Backend kataloğundaki uygulamaya özel, yeniden oluşturulabilir cache yoluyla tam eşleşme bulundu.";
constexpr std::string_view kPartialReason =
    "Doğrulanmış cache yolu, ancak tarama tamamlanmadığı için temizlik seçimi kapalı.";

}  // namespace

bool isSafeAppDataCacheRuleKey(std::string_view key) {
    if (key.starts_with("firefox_cache_")) return true;
    for (const std::string_view safe : kSafeCacheKeys) {
        if (key == safe) return true;
    }
    return false;
}

bool isTrustedAppDataCacheRule(const CleanRule& rule) {
    return isSafeAppDataCacheRuleKey(rule.key) && rule.handler == RuleHandler::Filesystem && !rule.requiresAdmin &&
           rule.minAgeHours == 0 && rule.reversible;
}

bool appDataCacheOwnerRunning(std::string_view key, const RunningApplicationSet& running) {
    return firstRunningOwner(List<std::string>(ownerProcesses(key)), running).has_value();
}

std::string appDataScopeForPath(const os::Os& os, std::string_view path) {
    const auto paths = resolvePlatformPaths(os, os);
    if (!paths) return "AppData";
    const auto inside = [&](const std::string& root) {
        return winpath::samePath(path, root) || winpath::isWithinPath(path, root);
    };
    if (inside(paths->localAppData)) return "Local";
    if (inside(paths->localLowAppData)) return "LocalLow";
    if (inside(paths->roamingAppData)) return "Roaming";
    return "AppData";
}

KnownCacheInventory inventoryKnownAppDataCaches(const os::Os& os, const CancellationToken& token,
                                                const std::vector<CleanRule>& rules,
                                                const RunningApplicationSet& running,
                                                os::TimePoint deadline, const ProgressSink& progress) {
    KnownCacheInventory inventory;
    std::unordered_set<std::string> handled;
    const auto finish = [&] {
        inventory.warnings = uniqueNonEmptyStrings(inventory.warnings);
        return std::move(inventory);
    };
    for (const CleanRule& rule : rules) {
        if (token.cancelled()) {
            inventory.warnings.emplace_back(kAppDataCancelledWarning);
            return finish();
        }
        if (!isTrustedAppDataCacheRule(rule)) continue;
        for (const std::string& rulePath : rule.paths) {
            if (token.cancelled()) {
                inventory.warnings.emplace_back(kAppDataCancelledWarning);
                return finish();
            }
            const std::string path = winpath::clean(rulePath);
            const std::string root = containingTrustedUserStateRoot(os, os, path);
            if (root.empty() || !handled.insert(foldCase(path)).second) continue;
            // Links below the root would lead the scan, and later the
            // deletion, somewhere else; a link at the path itself is
            // passed over below like a missing cache.
            if (const Status checked = ensureNoReparseComponents(os, root, winpath::dir(path)); !checked) {
                inventory.warnings.push_back(rule.name + ": " + checked.error().text());
                continue;
            }
            const auto info = os.lstat(path);
            if (!info || isReparsePoint(os, path, &*info)) continue;

            // Each cache becomes a target as it is reached: which ones are
            // scanned is known only here.
            progress.addTargets(1);
            progress.beginTarget(rule.name, path);
            const AppDataFolderScan scan = scanAppDataFolder(os, os, token, path, deadline, progress);
            progress.targetDone();
            if (!scan.complete) {
                for (const std::string& warning : scan.warnings) inventory.warnings.push_back(rule.name + ": " + warning);
            }
            if (scan.fileCount == 0) continue;

            AppDataInventoryItem item;
            item.id = newId(os, os, "appdata-item");
            item.name = rule.name;
            item.path = path;
            item.scope = appDataScopeForPath(os, path);
            item.sizeBytes = scan.totalBytes;
            item.fileCount = scan.fileCount;
            item.scanComplete = scan.complete;
            if (scan.latestModified != os::TimePoint{}) item.lastModified = os::localTimestamp(os, scan.latestModified);
            item.ageDays = appDataAgeDays(os.now(), scan.latestModified);
            item.confidence = 100;
            item.matchedSoftware = List<std::string>::empty();
            item.warnings = List<std::string>(scan.warnings);
            item.ruleKey = rule.key;
            if (appDataCacheOwnerRunning(rule.key, running)) {
                item.classification = AppDataClassification::CacheActive;
                item.reasons = {std::string(kActiveReason)};
            } else if (scan.complete) {
                item.classification = AppDataClassification::SafeCache;
                item.deletionAllowed = true;
                item.selectable = true;
                item.recommendedAction = AppDataAction::DeleteCache;
                item.reasons = {std::string(kSafeReason)};
            } else {
                item.classification = AppDataClassification::CachePartial;
                item.reasons = {std::string(kPartialReason)};
            }
            inventory.items.push_back(std::move(item));
        }
    }
    return finish();
}

Result<CleanRule> trustedAppDataCacheRule(const os::Os& os, std::string_view key, std::string_view path,
                                          const std::vector<CleanRule>& rules) {
    if (!isSafeAppDataCacheRuleKey(key)) return fail("cache kuralı güvenilir AppData kataloğunda değil");
    for (const CleanRule& rule : rules) {
        if (rule.key != key || !isTrustedAppDataCacheRule(rule)) continue;
        for (const std::string& rulePath : rule.paths) {
            if (!winpath::samePath(rulePath, path)) continue;
            if (containingTrustedUserStateRoot(os, os, rulePath).empty()) {
                return fail("cache yolu güvenilir AppData kökü dışında");
            }
            CleanRule trusted = rule;
            trusted.paths = {winpath::clean(rulePath)};
            return trusted;
        }
    }
    return fail("cache yolu güncel backend kataloğunda bulunamadı");
}

Result<std::vector<CleanRule>> appDataCleanupRules(const os::Os& os, std::vector<CleanRule> snapshot) {
    if (!snapshot.empty()) return snapshot;
    auto built = buildRules(os);
    if (!built) return failWrapped("AppData cache kataloğu hazırlanamadı", built.error());
    return built;
}

}  // namespace tidora
