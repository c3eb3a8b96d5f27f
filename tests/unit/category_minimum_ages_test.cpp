#include "catalog/category_minimum_ages.h"

#include <gtest/gtest.h>

#include "fake_tree.h"
#include "service/app_service.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;
using testing::local;

CleanRule rule(std::string key, std::string category, std::int64_t hours, RuleHandler handler = RuleHandler::Filesystem) {
    CleanRule made;
    made.key = std::move(key);
    made.category = std::move(category);
    made.minAgeHours = hours;
    made.handler = handler;
    return made;
}

TEST(CategoryMinimumAges, RaiseARulesOwnMinimumNeverLowerItAndWithholdWhatCannotSpareYoungFiles) {
    const std::vector<CleanRule> catalog = {
        rule("user_temp", "Sistem", 24),
        rule("crash_dumps", "Sistem", 168),
        rule("recycle_bin", "Sistem", 0, RuleHandler::RecycleBin),
        rule("edge_cache", "Tarayıcı", 0),
        rule("npm_cache", "Geliştirici", 0, RuleHandler::Command),
        rule("leftover", "AppData Artığı", 0),
    };
    struct Case {
        const char* name;
        std::vector<CategoryMinimumAge> minimums;
        std::vector<std::pair<std::string, std::int64_t>> rules;  // key, minimum hours
    };
    const Case cases[] = {
        {"none", {},
         {{"user_temp", 24}, {"crash_dumps", 168}, {"recycle_bin", 0}, {"edge_cache", 0}, {"npm_cache", 0}, {"leftover", 0}}},
        {"3 days for the system: raises Temp, keeps 7 days, holds back the Recycle Bin",
         {{"Sistem", 3}},
         {{"user_temp", 72}, {"crash_dumps", 168}, {"edge_cache", 0}, {"npm_cache", 0}, {"leftover", 0}}},
        {"1 day for the system: no rule of its own is lowered, Temp stays 24 h",
         {{"Sistem", 1}},
         {{"user_temp", 24}, {"crash_dumps", 168}, {"edge_cache", 0}, {"npm_cache", 0}, {"leftover", 0}}},
        {"browsers and developers: the cache command cannot spare young files",
         {{"Tarayıcı", 2}, {"Geliştirici", 5}},
         {{"user_temp", 24}, {"crash_dumps", 168}, {"recycle_bin", 0}, {"edge_cache", 48}, {"leftover", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::int64_t>> got;
        for (const CleanRule& r : withCategoryMinimumAges(catalog, c.minimums)) got.emplace_back(r.key, r.minAgeHours);
        EXPECT_EQ(got, c.rules);
    }
}

TEST(CategoryMinimumAges, OnlyTheFourCategoriesEachOnceWithinTheRange) {
    EXPECT_EQ(validCategoryMinimumAge({"Uygulama", 3650})->days, 3650);
    EXPECT_EQ(validCategoryMinimumAge({"sistem", 3}).error().text(),
              "en az yaş ayarı bilinmeyen bir kategori için verildi: sistem");
    EXPECT_EQ(validCategoryMinimumAge({"Sistem", -1}).error().text(),
              "en az yaş 0 (kapalı) ile 3650 gün arasında olmalı: -1");
    const auto dropped = validCategoryMinimumAges({{"Sistem", 0}, {"Tarayıcı", 4}});
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, (std::vector<CategoryMinimumAge>{{"Tarayıcı", 4}}));
}

// Files of 2 and 5 days in Temp, whose own minimum is a day; the user asks
// for 3 days for the system category.
class CategoryMinimumAgeClean : public ::testing::Test {
protected:
    void SetUp() override {
        m_.file(local(R"(Temp\two-days.tmp)"), 10, 2 * 24h);
        m_.file(local(R"(Temp\five-days.tmp)"), 20, 5 * 24h);
        app_.startup();
    }
    void TearDown() override { app_.shutdown(); }

    static CleanRequest request(bool quarantine) {
        CleanRequest made;
        made.ruleKeys = {"user_temp"};
        made.quarantine = quarantine;
        return made;
    }

    FakeMachine m_;
    Logger log_{m_.os, [](std::string_view) {}};
    App app_{m_.os, log_};
};

TEST_F(CategoryMinimumAgeClean, AnalysisPlanAndCleanLeaveWhatIsYoungerThanTheUsersMinimum) {
    for (const bool quarantine : {false, true}) {
        SCOPED_TRACE(quarantine ? "into quarantine" : "deleted");
        ASSERT_TRUE(app_.SetCategoryMinimumAge({"Sistem", 3}));
        const auto scan = app_.Analyze({"user_temp"});
        ASSERT_TRUE(scan) << scan.error().text();
        EXPECT_EQ(scan->totalFiles, 1);
        EXPECT_EQ(scan->totalBytes, 20);
        CleanRequest clean = request(quarantine);
        const auto plan = app_.PlanClean(clean);
        ASSERT_TRUE(plan) << plan.error().text();
        EXPECT_EQ(plan->totalFiles, 1);
        clean.planId = plan->id;
        const auto result = app_.Clean(clean);
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(result->deletedFiles, 1);
        EXPECT_TRUE(m_.exists(local(R"(Temp\two-days.tmp)")));
        EXPECT_FALSE(m_.exists(local(R"(Temp\five-days.tmp)")));
        // Taken away, the minimum leaves the rule's own day: the two-day file goes.
        ASSERT_TRUE(app_.SetCategoryMinimumAge({"Sistem", 0}));
        EXPECT_EQ(app_.Analyze({"user_temp"})->totalFiles, 1);
        EXPECT_TRUE(app_.GetSettings()->categoryMinimumAges.isEmpty());
        m_.file(local(R"(Temp\five-days.tmp)"), 20, 5 * 24h);
    }
}

// A plan binds the minimum it was measured under: lowered before the clean,
// it would take the two-day file the plan never showed.
TEST_F(CategoryMinimumAgeClean, AMinimumChangedAfterPlanningRefusesTheClean) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 3}, {3, 0}, {3, 4}};
    for (const auto& [planned, cleaned] : cases) {
        SCOPED_TRACE(std::to_string(planned) + " days planned, " + std::to_string(cleaned) + " at the clean");
        ASSERT_TRUE(app_.SetCategoryMinimumAge({"Sistem", planned}));
        CleanRequest clean = request(false);
        const auto plan = app_.PlanClean(clean);
        ASSERT_TRUE(plan) << plan.error().text();
        EXPECT_EQ(plan->totalFiles, planned == 0 ? 2 : 1);
        ASSERT_TRUE(app_.SetCategoryMinimumAge({"Sistem", cleaned}));
        clean.planId = plan->id;
        const auto result = app_.Clean(clean);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "temizlik hedefleri planlandıktan sonra değişti; yeniden analiz yapın");
        EXPECT_TRUE(m_.exists(local(R"(Temp\two-days.tmp)")));
        EXPECT_TRUE(m_.exists(local(R"(Temp\five-days.tmp)")));
    }
}

TEST_F(CategoryMinimumAgeClean, TheSettingIsStoredInTheCatalogsOrderAndBadOnesRefused) {
    ASSERT_TRUE(app_.SetCategoryMinimumAge({"Geliştirici", 9}));
    ASSERT_TRUE(app_.SetCategoryMinimumAge({"Sistem", 3}));
    ASSERT_TRUE(app_.SetCategoryMinimumAge({"Sistem", 4}));
    EXPECT_EQ(app_.SetCategoryMinimumAge({"Oyun", 4}).error().text(),
              "en az yaş ayarı bilinmeyen bir kategori için verildi: Oyun");
    App other(m_.os, log_);
    EXPECT_EQ(other.GetSettings()->categoryMinimumAges.items(),
              (std::vector<CategoryMinimumAge>{{"Sistem", 4}, {"Geliştirici", 9}}));
    // The rule list the page shows carries the raised minimum.
    const auto dashboard = other.GetDashboard();
    ASSERT_TRUE(dashboard) << dashboard.error().text();
    for (const CleanRule& r : dashboard->rules) {
        if (r.key == "user_temp") {
            EXPECT_EQ(r.minAgeHours, 96);
        }
        EXPECT_NE(r.key, "recycle_bin");
    }
    other.shutdown();
}

}  // namespace
}  // namespace tidora
