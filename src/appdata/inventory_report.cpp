#include "appdata/inventory_report.h"

#include <algorithm>

#include "catalog/keep_list.h"
#include "common/case_folding.h"
#include "common/counters.h"
#include "common/text.h"

namespace tidora {
namespace {

int rank(AppDataClassification classification) {
    switch (classification) {
        case AppDataClassification::SafeCache: return 0;
        case AppDataClassification::RemovedAppData: return 1;
        case AppDataClassification::Review: return 2;
        case AppDataClassification::CacheActive:
        case AppDataClassification::CachePartial: return 3;
        case AppDataClassification::Unknown: return 4;
        case AppDataClassification::Active: return 5;
        case AppDataClassification::Installed: return 6;
        default: return 7;
    }
}

bool isCache(AppDataClassification classification) {
    return classification == AppDataClassification::SafeCache ||
           classification == AppDataClassification::CacheActive ||
           classification == AppDataClassification::CachePartial;
}

}  // namespace

void withdrawAppDataSelection(std::vector<AppDataInventoryItem>& items, SelectionWithdrawal scope) {
    for (AppDataInventoryItem& item : items) {
        if (!item.selectable) continue;
        if (scope == SelectionWithdrawal::Leftovers && item.recommendedAction != AppDataAction::QuarantineLeftover) {
            continue;
        }
        item.selectable = false;
        item.warnings.push_back(std::string(kSelectionWithdrawnWarning));
    }
}

std::optional<std::string> appDataKeptReason(const KeepList& keep, const AppDataInventoryItem& item) {
    if (!item.ruleKey.empty()) {
        if (auto reason = keep.ruleReason(item.ruleKey)) return reason;
    }
    if (auto reason = keep.folderReason(item.path)) return reason;
    return keep.reasonInside(item.path);
}

void withholdKeptAppData(std::vector<AppDataInventoryItem>& items, const KeepList* keep) {
    if (keep == nullptr || keep->empty()) return;
    for (AppDataInventoryItem& item : items) {
        auto reason = appDataKeptReason(*keep, item);
        if (!reason) continue;
        item.keptReason = std::move(*reason);
        item.selectable = false;
        item.deletionAllowed = false;
        item.recommendedAction = AppDataAction::None;
    }
}

void computeAppDataInventoryTotals(AppDataInventoryReport& report) {
    report.totalBytes = report.reviewBytes = report.safeCacheBytes = report.actionableBytes = 0;
    report.safeCacheCount = report.leftoverCount = 0;
    for (const AppDataInventoryItem& item : report.items) {
        if (!isCache(item.classification)) report.totalBytes = addCapped(report.totalBytes, item.sizeBytes);
        if (item.classification == AppDataClassification::Review ||
            item.classification == AppDataClassification::RemovedAppData) {
            report.reviewBytes = addCapped(report.reviewBytes, item.sizeBytes);
            ++report.leftoverCount;
        }
        if (item.classification == AppDataClassification::SafeCache) {
            report.safeCacheBytes = addCapped(report.safeCacheBytes, item.sizeBytes);
            ++report.safeCacheCount;
        }
        if (item.selectable) report.actionableBytes = addCapped(report.actionableBytes, item.sizeBytes);
    }
}

void sortAppDataInventoryItems(std::vector<AppDataInventoryItem>& items) {
    // Each path is folded once, not at every comparison.
    std::vector<std::pair<std::string, AppDataInventoryItem>> keyed;
    keyed.reserve(items.size());
    for (AppDataInventoryItem& item : items) keyed.emplace_back(foldCase(item.path), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int rankA = rank(a.second.classification);
        const int rankB = rank(b.second.classification);
        if (rankA != rankB) return rankA < rankB;
        if (a.second.sizeBytes != b.second.sizeBytes) return a.second.sizeBytes > b.second.sizeBytes;
        return a.first < b.first;
    });
    items.clear();
    for (auto& [key, item] : keyed) items.push_back(std::move(item));
}

void AppDataInventoryStore::store(const AppDataInventoryReport& report,
                                  ExpiringStore<StoredAppDataInventory>::TimePoint now) {
    StoredAppDataInventory stored{report, {}};
    for (const AppDataInventoryItem& item : report.items) {
        if (!item.id.empty()) stored.items.emplace(item.id, item);
    }
    inventories_.put(report.id, std::move(stored), now);
}

Result<StoredAppDataInventory> AppDataInventoryStore::fetch(std::string_view id,
                                                            ExpiringStore<StoredAppDataInventory>::TimePoint now) {
    const std::string trimmed = trimSpace(id);
    if (trimmed.empty()) return fail("AppData envanter kimliği eksik");
    auto stored = inventories_.get(trimmed, now);
    if (!stored) return fail("AppData envanteri bulunamadı veya süresi doldu; yeniden analiz yapın");
    return std::move(*stored);
}

}  // namespace tidora
