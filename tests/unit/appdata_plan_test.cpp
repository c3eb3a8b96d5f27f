#include <gtest/gtest.h>

#include "appdata/cleanup_plan.h"
#include "appdata/inventory_report.h"
#include "appdata/known_products.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;
using Classification = AppDataClassification;
const std::chrono::system_clock::time_point t0{std::chrono::hours(24 * 365 * 50)};

TEST(AppDataNames, ProtectedNamesDependOnTheScope) {
    const struct {
        const char* scope;
        const char* name;
        bool isProtected;
    } cases[] = {
        {"Roaming", "Microsoft", true},         {"LocalLow", "  TEMP ", true},
        {"Roaming", "ZenvoraTidora", true},      {"Local", "", true},
        {"Roaming", "   ", true},                {"Local", "Programs", true},
        {"local", "Packages", true},             {"Roaming", "Programs", false},
        {"Local\\Packages", "Programs", false},  {"Local\\Packages", "history", true},
        {"Roaming", "Microsoft Games", false},   {"Local", "Temporary Internet Files", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(protectedAppDataInventoryPath(c.scope, c.name), c.isProtected) << c.scope << " / " << c.name;
    }
}

TEST(AppDataNames, AKnownProductIsExactlyItsFolderUnderItsRoot) {
    PlatformPaths platform;
    platform.localAppData = R"(C:\Users\Test\AppData\Local)";
    platform.roamingAppData = R"(C:\Users\Test\AppData\Roaming)";
    const std::optional<PlatformPaths> resolved = platform;
    const struct {
        const char* path;
        const char* name;
        const char* scope;
        const char* product;  // nullptr: none
    } cases[] = {
        {R"(C:\Users\Test\AppData\Roaming\Code)", "Code", "Roaming", "Visual Studio Code"},
        {R"(c:\users\test\appdata\roaming\CODE)", "CODE", "roaming", "Visual Studio Code"},
        {R"(C:\Users\Test\AppData\Local\Code)", "Code", "Local", nullptr},
        {R"(C:\Users\Test\AppData\Local\slack)", "Slack", "Local", "Slack"},
        {R"(D:\Elsewhere\Zoom)", "Zoom", "Roaming", nullptr},
        {R"(C:\Users\Test\AppData\Roaming\obs-studio)", "obs-studio", "Roaming", "OBS Studio"},
    };
    for (const auto& c : cases) {
        const auto found = knownAppDataProductAt(resolved, c.path, c.name, c.scope);
        EXPECT_EQ(found ? found->displayName : "", c.product ? c.product : "") << c.path;
    }
    EXPECT_FALSE(knownAppDataProductAt(std::nullopt, R"(C:\Users\Test\AppData\Roaming\Code)", "Code", "Roaming"))
        << "without the platform folders nothing is known";
    EXPECT_EQ(knownAppDataProducts().size(), 12u);
}

AppDataInventoryItem item(std::string path, Classification classification, std::int64_t size, bool selectable = false,
                          AppDataAction action = AppDataAction::None) {
    AppDataInventoryItem made;
    made.id = "appdata-item-" + path;
    made.path = std::move(path);
    made.classification = classification;
    made.sizeBytes = size;
    made.selectable = selectable;
    made.recommendedAction = action;
    return made;
}

std::vector<std::string> pathsOf(const std::vector<AppDataInventoryItem>& items) {
    std::vector<std::string> paths;
    for (const auto& i : items) paths.push_back(i.path);
    return paths;
}

TEST(AppDataReport, SortsByRankThenSizeThenFoldedPath) {
    std::vector<AppDataInventoryItem> items = {
        item("p", Classification::Protected, 900),  item("i", Classification::Installed, 5),
        item("a", Classification::Active, 5),       item("u", Classification::Unknown, 5),
        item("cp", Classification::CachePartial, 1), item("ca", Classification::CacheActive, 2),
        item("r", Classification::Review, 5),       item("B", Classification::RemovedAppData, 7),
        item("a2", Classification::RemovedAppData, 7), item("big", Classification::RemovedAppData, 8),
        item("s", Classification::SafeCache, 1),
    };
    sortAppDataInventoryItems(items);
    EXPECT_EQ(pathsOf(items),
              (std::vector<std::string>{"s", "big", "a2", "B", "r", "ca", "cp", "u", "a", "i", "p"}));
}

TEST(AppDataReport, TotalsLeaveCachesOutOfTheTotalButNotOutOfTheActionable) {
    AppDataInventoryReport report;
    report.items = {
        item("cache", Classification::SafeCache, 100, true, AppDataAction::DeleteCache),
        item("busy", Classification::CacheActive, 1000),
        item("left", Classification::RemovedAppData, 10, true, AppDataAction::QuarantineLeftover),
        item("old", Classification::Review, 20),
        item("mine", Classification::Installed, 3),
    };
    computeAppDataInventoryTotals(report);
    EXPECT_EQ(report.totalBytes, 33);
    EXPECT_EQ(report.reviewBytes, 30);
    EXPECT_EQ(report.leftoverCount, 2);
    EXPECT_EQ(report.safeCacheBytes, 100);
    EXPECT_EQ(report.safeCacheCount, 1);
    EXPECT_EQ(report.actionableBytes, 110);
}

TEST(AppDataReport, MissingEvidenceWithdrawsLeftoversAndMissingProcessesEverything) {
    const std::vector<AppDataInventoryItem> items = {
        item("cache", Classification::SafeCache, 1, true, AppDataAction::DeleteCache),
        item("left", Classification::Review, 1, true, AppDataAction::QuarantineLeftover),
        item("other", Classification::Unknown, 1),
    };
    const struct {
        SelectionWithdrawal scope;
        std::vector<bool> selectable;
    } cases[] = {
        {SelectionWithdrawal::Leftovers, {true, false, false}},
        {SelectionWithdrawal::Everything, {false, false, false}},
    };
    for (const auto& c : cases) {
        auto withdrawn = items;
        withdrawAppDataSelection(withdrawn, c.scope);
        for (std::size_t i = 0; i < withdrawn.size(); ++i) {
            EXPECT_EQ(withdrawn[i].selectable, c.selectable[i]) << withdrawn[i].path;
            const bool warned = !withdrawn[i].warnings.isEmpty();
            EXPECT_EQ(warned, items[i].selectable && !c.selectable[i]) << withdrawn[i].path;
        }
    }
}

AppDataInventoryReport reportWithId(std::string id) {
    AppDataInventoryReport report;
    report.id = std::move(id);
    AppDataInventoryItem withoutId = item("", Classification::Unknown, 1);
    withoutId.id.clear();
    report.items = {item("x", Classification::Review, 1), withoutId};
    return report;
}

TEST(AppDataInventoryStoreTest, KeepsEightForTenMinutes) {
    AppDataInventoryStore store;
    for (int i = 0; i < 8; ++i) store.store(reportWithId("inv-" + std::to_string(i)), t0 + std::chrono::seconds(i));
    store.store(reportWithId("inv-8"), t0 + 8s);
    EXPECT_EQ(store.fetch("inv-0", t0 + 9s).error().text(),
              "AppData envanteri bulunamadı veya süresi doldu; yeniden analiz yapın")
        << "the ninth pushes out the one that expires first";
    const auto kept = store.fetch("  inv-1 ", t0 + 9s);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->items.size(), 1u) << "items without an ID are not reachable";
    EXPECT_FALSE(store.fetch("inv-2", t0 + 2s + 10min + 1s)) << "expired";
    EXPECT_EQ(store.fetch(" ", t0).error().text(), "AppData envanter kimliği eksik");
    store.invalidate("inv-3");
    EXPECT_FALSE(store.fetch("inv-3", t0 + 9s));
}

TEST(AppDataCleanupSelection, RefusesBadSelections) {
    StoredAppDataInventory inventory;
    inventory.items.emplace("a", item("A", Classification::Review, 1));
    inventory.items.emplace("b", item("B", Classification::Review, 1));
    std::vector<std::string> tooMany;
    for (int i = 0; i <= 128; ++i) tooMany.push_back("a");
    const struct {
        List<std::string> ids;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {List<std::string>::empty(), "1 ile 128 arasında AppData hedefi seçilmelidir"},
        {List<std::string>(tooMany), "1 ile 128 arasında AppData hedefi seçilmelidir"},
        {{"a", " "}, "geçersiz veya yinelenen AppData öğe kimliği"},
        {{"a", " a "}, "geçersiz veya yinelenen AppData öğe kimliği"},
        {{"a", "c"}, "AppData öğesi envanterde bulunamadı"},
        {{" b", "a"}, nullptr},
    };
    for (const auto& c : cases) {
        const auto selected = selectedAppDataInventoryItems(c.ids, inventory);
        if (c.error) {
            EXPECT_EQ(selected ? "" : selected.error().text(), c.error);
        } else {
            ASSERT_TRUE(selected);
            EXPECT_EQ(pathsOf(*selected), (std::vector<std::string>{"B", "A"})) << "request order";
        }
    }
}

AppDataCleanupAction action(std::string id, AppDataAction kind, std::int64_t bytes) {
    AppDataCleanupAction made;
    made.itemId = std::move(id);
    made.action = kind;
    made.expectedBytes = bytes;
    made.expectedFiles = 1;
    made.ruleKey = kind == AppDataAction::DeleteCache ? "discord_cache" : std::string(kAppDataLeftoverRuleKey);
    return made;
}

TEST(AppDataCleanupPlanTest, TotalsAndWarningsFollowTheActions) {
    AppDataCleanupPlan plan;
    addAppDataCleanupAction(plan, action("a", AppDataAction::DeleteCache, 10));
    addAppDataCleanupAction(plan, action("b", AppDataAction::QuarantineLeftover, 5));
    setAppDataCleanupPlanWarnings(plan);
    EXPECT_EQ(plan.totalBytes, 15);
    EXPECT_EQ(plan.totalFiles, 2);
    EXPECT_EQ(plan.permanentBytes, 10);
    EXPECT_EQ(plan.quarantineBytes, 5);
    EXPECT_TRUE(plan.containsPermanent);
    EXPECT_EQ(plan.warnings.size(), 2u);

    AppDataCleanupPlan emptyLeftover;
    addAppDataCleanupAction(emptyLeftover, action("c", AppDataAction::QuarantineLeftover, 0));
    setAppDataCleanupPlanWarnings(emptyLeftover);
    EXPECT_TRUE(emptyLeftover.warnings.isSet());
    EXPECT_TRUE(emptyLeftover.warnings.isEmpty()) << "no quarantine warning without quarantined bytes";
}

TEST(AppDataCleanupPlanTest, RequestHashIgnoresOrderSpacesAndThePlanId) {
    AppDataCleanupRequest one{"inv", {"b", "a"}, ""};
    AppDataCleanupRequest two{" inv ", {"a ", " b"}, "appdata-plan-1"};
    AppDataCleanupRequest other{"inv", {"a"}, ""};
    EXPECT_EQ(*appDataCleanupRequestHash(one), *appDataCleanupRequestHash(two));
    EXPECT_NE(*appDataCleanupRequestHash(one), *appDataCleanupRequestHash(other));
}

TEST(AppDataCleanupPlanTest, PlanHashSeesEverythingActedOnButNotIdOrTime) {
    const auto planOf = [](AppDataCleanupAction acted, std::string id, std::string createdAt) {
        AppDataCleanupPlan plan;
        plan.id = std::move(id);
        plan.createdAt = std::move(createdAt);
        addAppDataCleanupAction(plan, std::move(acted));
        return plan;
    };
    const AppDataCleanupAction cache = action("a", AppDataAction::DeleteCache, 10);
    const std::string hash = *appDataCleanupPlanHash(planOf(cache, "appdata-plan-1", "2026-12-18T03:00:00+00:00"));
    EXPECT_EQ(*appDataCleanupPlanHash(planOf(cache, "appdata-plan-2", "2026-12-18T03:01:00+00:00")), hash);

    AppDataCleanupAction otherRule = cache;
    otherRule.ruleKey = "slack_cache";
    EXPECT_NE(*appDataCleanupPlanHash(planOf(otherRule, "appdata-plan-1", "")), hash) << "the hidden rule key counts";
    AppDataCleanupAction grown = cache;
    grown.expectedBytes = 11;
    EXPECT_NE(*appDataCleanupPlanHash(planOf(grown, "appdata-plan-1", "")), hash);
}

}  // namespace
}  // namespace tidora
