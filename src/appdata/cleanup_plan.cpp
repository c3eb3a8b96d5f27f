#include "appdata/cleanup_plan.h"

#include <algorithm>
#include <set>

#include "analysis/plans.h"
#include "common/counters.h"
#include "common/text.h"

namespace tidora {

Result<std::vector<AppDataInventoryItem>> selectedAppDataInventoryItems(const List<std::string>& itemIds,
                                                                        const StoredAppDataInventory& inventory) {
    if (itemIds.size() < 1 || itemIds.size() > kMaxAppDataCleanupItems) {
        return fail("1 ile " + std::to_string(kMaxAppDataCleanupItems) + " arasında AppData hedefi seçilmelidir");
    }
    std::set<std::string> seen;
    std::vector<AppDataInventoryItem> items;
    for (const std::string& raw : itemIds) {
        std::string id = trimSpace(raw);
        if (id.empty() || !seen.insert(id).second) return fail("geçersiz veya yinelenen AppData öğe kimliği");
        const auto found = inventory.items.find(id);
        if (found == inventory.items.end()) return fail("AppData öğesi envanterde bulunamadı");
        items.push_back(found->second);
    }
    return items;
}

void addAppDataCleanupAction(AppDataCleanupPlan& plan, AppDataCleanupAction action) {
    plan.totalBytes = addCapped(plan.totalBytes, action.expectedBytes);
    plan.totalFiles = addCapped(plan.totalFiles, action.expectedFiles);
    if (action.action == AppDataAction::DeleteCache) {
        plan.permanentBytes = addCapped(plan.permanentBytes, action.expectedBytes);
        plan.containsPermanent = true;
    } else {
        plan.quarantineBytes = addCapped(plan.quarantineBytes, action.expectedBytes);
    }
    plan.actions.push_back(std::move(action));
}

void setAppDataCleanupPlanWarnings(AppDataCleanupPlan& plan) {
    plan.warnings = List<std::string>::empty();
    if (plan.containsPermanent) {
        plan.warnings.push_back(
            "Doğrulanmış cache dosyaları kalıcı silinir; uygulamalar gerektiğinde bu cache'leri yeniden oluşturur.");
    }
    if (plan.quarantineBytes > 0) {
        plan.warnings.push_back(
            "Kaldırılmış uygulama adayları yalnızca korumalı karantinaya taşınır; disk alanı karantina kalıcı "
            "silinene kadar açılmaz.");
    }
}

Result<std::string> appDataCleanupRequestHash(const AppDataCleanupRequest& request) {
    std::vector<std::string> ids;
    for (const std::string& id : request.itemIds) ids.push_back(trimSpace(id));
    std::sort(ids.begin(), ids.end());
    Json snapshot = Json::object();
    snapshot["inventoryId"] = trimSpace(request.inventoryId);
    snapshot["itemIds"] = ids;
    return hashJson(snapshot);
}

Result<std::string> appDataCleanupPlanHash(const AppDataCleanupPlan& plan) {
    Json actions = Json::array();
    for (const AppDataCleanupAction& action : plan.actions) {
        Json snapshot = Json::object();
        snapshot["itemId"] = action.itemId;
        snapshot["name"] = action.name;
        snapshot["path"] = action.path;
        snapshot["action"] = std::string(recordText(action.action));
        snapshot["expectedBytes"] = action.expectedBytes;
        snapshot["expectedFiles"] = action.expectedFiles;
        snapshot["reversible"] = action.reversible;
        snapshot["requiresAdmin"] = action.requiresAdmin;
        snapshot["reason"] = action.reason;
        snapshot["ruleKey"] = action.ruleKey;
        actions.push_back(std::move(snapshot));
    }
    Json snapshot = Json::object();
    snapshot["inventoryId"] = plan.inventoryId;
    snapshot["actions"] = std::move(actions);
    snapshot["totalBytes"] = plan.totalBytes;
    snapshot["totalFiles"] = plan.totalFiles;
    snapshot["permanentBytes"] = plan.permanentBytes;
    snapshot["quarantineBytes"] = plan.quarantineBytes;
    snapshot["containsPermanent"] = plan.containsPermanent;
    Json warnings = Json::array();
    for (const std::string& warning : plan.warnings) warnings.push_back(warning);
    snapshot["warnings"] = std::move(warnings);
    return hashJson(snapshot);
}

AppDataCleanupPlanStore::AppDataCleanupPlanStore(const os::Clock& clock)
    : SealedPlanStore(clock, kMaxStoredAppDataCleanupPlans, kAppDataCleanupPlanLifetime, appDataCleanupRequestHash,
                      appDataCleanupPlanHash,
                      {
                          .noPlanId = "AppData temizliği için geçerli bir backend planı hazırlanmalıdır",
                          .missing = "AppData temizleme planı bulunamadı, süresi doldu veya daha önce kullanıldı",
                          .requestChanged =
                              "AppData temizleme seçimi planlandıktan sonra değişti; yeniden önizleme yapın",
                          .targetsChanged = "AppData hedefleri planlandıktan sonra değişti; envanteri yenileyin",
                      }) {}

}  // namespace tidora
