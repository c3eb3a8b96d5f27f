#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/expiring_store.h"
#include "records/records.h"

// Finishing an AppData inventory report, and keeping finished ones for the
// cleanup plans that refer to them.
namespace tidora {

inline constexpr std::size_t kMaxStoredAppDataInventories = 8;
inline constexpr auto kAppDataInventoryLifetime = std::chrono::minutes(10);

inline constexpr std::string_view kSelectionWithdrawnWarning =
    "Kurulum veya çalışan uygulama kanıtı eksik olduğu için bu taramada seçim kapatıldı.";

// Which selectable items lose their selection when the run's evidence is
// incomplete.
enum class SelectionWithdrawal {
    // Evidence sources reported problems: leftover candidates only; the
    // known caches stay selectable.
    Leftovers,
    // The running applications could not be listed: every item.
    Everything,
};

void withdrawAppDataSelection(std::vector<AppDataInventoryItem>& items, SelectionWithdrawal scope);

class KeepList;

// Why the keep list withholds the item from every cleanup, if it does: its
// rule is kept, a kept folder covers it or lies inside it.
std::optional<std::string> appDataKeptReason(const KeepList& keep, const AppDataInventoryItem& item);

// Items the keep list withholds are shown as kept: never selectable, no
// action, the reason in keptReason.
void withholdKeptAppData(std::vector<AppDataInventoryItem>& items, const KeepList* keep);

// The report's byte and count totals over its items.
void computeAppDataInventoryTotals(AppDataInventoryReport& report);

// Classification rank (rebuildable caches first, protected last), then
// size, larger first, then case-folded path.
void sortAppDataInventoryItems(std::vector<AppDataInventoryItem>& items);

// A finished report and its items by ID (items without an ID are not
// reachable by a cleanup).
struct StoredAppDataInventory {
    AppDataInventoryReport report;
    std::map<std::string, AppDataInventoryItem, std::less<>> items;
};

class AppDataInventoryStore {
public:
    void store(const AppDataInventoryReport& report, ExpiringStore<StoredAppDataInventory>::TimePoint now);
    // A copy of the stored inventory; the ID is trimmed first.
    Result<StoredAppDataInventory> fetch(std::string_view id, ExpiringStore<StoredAppDataInventory>::TimePoint now);
    // Forgets exactly that ID; nothing happens when it is not stored.
    void invalidate(const std::string& id) { inventories_.forget(id); }

private:
    ExpiringStore<StoredAppDataInventory> inventories_{kMaxStoredAppDataInventories,
                                                      std::chrono::duration_cast<std::chrono::seconds>(
                                                          kAppDataInventoryLifetime)};
};

}  // namespace tidora
