#include "history/history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "fake_tree.h"
#include "service/app_service.h"

namespace tidora {
namespace {

using testing::FakeMachine;

CleanResult resultOf(std::int64_t freed, std::int64_t quarantined = 0) {
    CleanResult result;
    result.freedBytes = freed;
    result.quarantinedBytes = quarantined;
    result.deletedFiles = 2;
    result.failed = 1;
    ActionResult action;
    action.name = "x";
    result.actions = {action};
    return result;
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override { app_.startup(); }
    void TearDown() override { app_.shutdown(); }

    FakeMachine m_;
    Logger log_{m_.os, [](std::string_view) {}};
    App app_{m_.os, log_};
};

TEST_F(HistoryTest, RecordsListsAndTotals) {
    for (int i = 1; i <= 25; ++i) app_.recordCleanResult(resultOf(i * 10, 1000));
    const std::pair<std::int64_t, std::size_t> limits[] = {{0, 20}, {-5, 20}, {101, 20}, {100, 25}, {3, 3}, {1, 1}};
    for (const auto& [limit, rows] : limits) EXPECT_EQ(app_.GetCleanHistory(limit).value().size(), rows) << limit;
    const auto newest = app_.GetCleanHistory(2).value();
    EXPECT_EQ(newest[0].id, 25);
    EXPECT_EQ(newest[0].freedBytes, 250);
    EXPECT_EQ(newest[0].quarantinedBytes, 1000);
    EXPECT_EQ(newest[0].deletedFiles, 2);
    EXPECT_EQ(newest[0].failed, 1);
    EXPECT_EQ(newest[0].cleanedAt, "2025-03-14T09:00:00+03:00");
    EXPECT_EQ(newest[1].id, 24);

    const auto dashboard = app_.GetDashboard();
    ASSERT_TRUE(dashboard) << dashboard.error().text();
    EXPECT_EQ(dashboard->stats.totalRuns, 25);
    EXPECT_EQ(dashboard->stats.totalFreedBytes, 3250);  // freed bytes only
    EXPECT_TRUE(m_.exists(R"(C:\Users\Test\AppData\Roaming\ZenvoraTidora\cleaner.db)"));
}

TEST_F(HistoryTest, ActionsAreStoredAsCompactJson) {
    app_.recordCleanResult(resultOf(1));
    app_.shutdown();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_.host(R"(C:\Users\Test\AppData\Roaming\ZenvoraTidora\cleaner.db)").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "select action_json, rollback_id from clean_history", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
              R"([{"name":"x","ok":false,"message":"","deletedFiles":0,"freedBytes":0,"quarantinedBytes":0,"failed":0,)"
              R"("status":"","requiresAdmin":false,"reversible":false,"rollbackId":"","skipped":false}])");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(History, OldTablesAreUpgradedAndReopeningIsHarmless) {
    FakeMachine m;
    const std::string folder = R"(C:\Users\Test\AppData\Roaming\ZenvoraTidora)";
    m.folder(folder);
    const std::string file = m.host(folder + R"(\cleaner.db)").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table clean_history(id integer primary key autoincrement, cleaned_at text not null, "
                           "freed_bytes integer not null, deleted_files integer not null, failed_files integer not null);"
                           "insert into clean_history(cleaned_at, freed_bytes, deleted_files, failed_files) "
                           "values('2024-01-01T00:00:00Z', 7, 1, 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    for (int opening = 0; opening < 2; ++opening) {
        const Logger log(m.os, [](std::string_view line) { ADD_FAILURE() << line; });
        App app(m.os, log);
        app.startup();
        const auto rows = app.GetCleanHistory(10);
        ASSERT_TRUE(rows) << rows.error().text();
        EXPECT_EQ(rows->back().cleanedAt, "2024-01-01T00:00:00Z");
        EXPECT_EQ(rows->back().quarantinedBytes, 0);
        EXPECT_EQ(rows->back().rollbackId, "");
        const CleanResult recorded = app.recordCleanResult(resultOf(5));
        EXPECT_FALSE(recorded.warnings.isSet());
        app.shutdown();
    }
}

TEST(History, IdsKeepGrowingAfterRowsAreDeleted) {
    FakeMachine m;
    const auto opened = openDatabase(m.os, m.os);
    ASSERT_TRUE(opened) << opened.error().text();
    HistoryDatabase& db = **opened;
    ASSERT_TRUE(db.initialize());
    ASSERT_TRUE(db.insert(resultOf(1), "t1"));
    ASSERT_TRUE(db.insert(resultOf(1), "t2"));
    ASSERT_TRUE(db.clear());
    ASSERT_TRUE(db.insert(resultOf(1), "t3"));
    EXPECT_EQ(db.newest(5).value().front().id, 3);
}

TEST(History, WithoutADatabaseCleansStillReturnTheirResult) {
    FakeMachine m;
    // A file where the state folder should be: the database cannot be created.
    m.file(R"(C:\Users\Test\AppData\Roaming\ZenvoraTidora)", 1);
    std::vector<std::string> lines;
    const Logger log(m.os, [&](std::string_view line) { lines.emplace_back(line); });
    App app(m.os, log);
    app.startup();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" database open failed: "), std::string::npos) << lines[0];
    CleanResult result = resultOf(1);
    result.warnings = {"önceki uyarı"};
    const CleanResult recorded = app.recordCleanResult(result);
    EXPECT_EQ(recorded.warnings, (List<std::string>{"önceki uyarı", "Temizlik geçmişi kaydedilemedi."}));
    EXPECT_TRUE(app.GetCleanHistory(5).error().text().starts_with("veritabanı başlatılamadı: "));
    EXPECT_TRUE(app.GetDashboard().error().text().starts_with("veritabanı başlatılamadı: "));
    EXPECT_TRUE(app.Analyze({"recycle_bin"}));  // analysis still works
}

TEST(StartupItems, RegistryAndFoldersSortedByName) {
    FakeMachine m;
    m.os.setKnownFolder(os::KnownFolder::Startup, std::string(R"(C:\Users\Test\Startup)"));
    m.os.setKnownFolder(os::KnownFolder::CommonStartup, std::string(R"(C:\ProgramData\Startup)"));
    m.file(R"(C:\Users\Test\Startup\zed.lnk)", 1);
    m.file(R"(C:\Users\Test\Startup\desktop.ini)", 1);
    m.folder(R"(C:\Users\Test\Startup\Folder)");
    m.os.setRegistryValues(os::RegistryRoot::CurrentUser, R"(Software\Microsoft\Windows\CurrentVersion\Run)",
                           {{"Beta", R"("C:\b.exe" /min)"}, {"", "C:\\default.exe"}});
    m.os.setRegistryValues(os::RegistryRoot::LocalMachine, R"(Software\Microsoft\Windows\CurrentVersion\RunOnce)",
                           {{"alpha", "%ProgramFiles%\\a.exe"}});
    const Logger log(m.os, [](std::string_view) {});
    App app(m.os, log);
    const auto items = app.GetStartupItems();
    ASSERT_TRUE(items) << items.error().text();
    std::vector<std::string> names;
    for (const StartupItem& item : *items) names.push_back(item.location + "|" + item.name + "|" + item.command);
    EXPECT_EQ(names, (std::vector<std::string>{
                         R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run||C:\default.exe)",
                         R"(HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce|alpha|%ProgramFiles%\a.exe)",
                         R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run|Beta|"C:\b.exe" /min)",
                         R"(Startup Folder (User)|desktop.ini|C:\Users\Test\Startup\desktop.ini)",
                         R"(Startup Folder (User)|zed.lnk|C:\Users\Test\Startup\zed.lnk)"}));

    m.os.setKnownFolder(os::KnownFolder::CommonStartup, fail("yok"));
    EXPECT_EQ(app.GetStartupItems().error().text(), "ortak başlangıç klasörü güvenilir API ile alınamadı: yok");
}

}  // namespace
}  // namespace tidora
