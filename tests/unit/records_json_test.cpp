#include "records/records_json.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

TEST(RecordsJson, CleanRuleKeysInOrderAndInternalFieldsAbsent) {
    CleanRule rule;
    rule.key = "recycle_bin";
    rule.name = "Geri Dönüşüm Kutusu";
    rule.category = "Sistem";
    rule.description = "d";
    rule.handler = RuleHandler::RecycleBin;
    rule.risk = 10;
    rule.defaultSafe = true;
    rule.command = R"(C:\Windows\System32\cmd.exe)";
    rule.commandArgs = {"/c"};
    rule.commandTimeout = std::chrono::seconds(5);
    EXPECT_EQ(dumpCompact(toJson(rule)),
              R"({"key":"recycle_bin","name":"Geri Dönüşüm Kutusu","category":"Sistem","description":"d",)"
              R"("paths":null,"handler":"recycle_bin","minAgeHours":0,"risk":10,"defaultSafe":true,)"
              R"("defaultAggressive":false,"requiresAdmin":false,"reversible":false,"supportsPreview":false})");

    // Keys for internal fields are ignored on the way in.
    const auto decoded = fromJson<CleanRule>(
        Json::parse(R"({"key":"k","command":"C:\\evil.exe","commandArgs":["x"],"commandTimeout":1})"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->key, "k");
    EXPECT_EQ(decoded->command, "");
    EXPECT_FALSE(decoded->commandArgs.isSet());
    EXPECT_EQ(decoded->commandTimeout.count(), 0);
}

TEST(RecordsJson, EmptyListsAreArraysAndUnsetListsNull) {
    ScanReport report;
    report.items = List<ScanItem>::empty();
    report.warnings = List<std::string>::empty();
    report.startedAt = "2025-03-14T09:26:53+03:00";
    EXPECT_EQ(dumpCompact(toJson(report)),
              R"({"items":[],"totalBytes":0,"totalFiles":0,"startedAt":"2025-03-14T09:26:53+03:00",)"
              R"("finishedAt":"","warnings":[],"kept":null})");

    CleanResult result;
    EXPECT_EQ(dumpCompact(toJson(result)),
              R"({"deletedFiles":0,"freedBytes":0,"quarantinedBytes":0,"failed":0,"ok":false,"partial":false,)"
              R"("warnings":null,"actions":null,"rollbackId":"","rollbackReady":false})");
}

// The history row keeps the keys it always had, in their order, and adds
// how the clean went and what became of its job after them.
TEST(RecordsJson, HistoryEntryKeysAndRollbackStates) {
    CleanHistoryEntry entry;
    entry.id = 4;
    entry.cleanedAt = "2025-03-14T09:00:00+03:00";
    entry.quarantinedBytes = 150;
    entry.failed = 1;
    entry.warnings = {"Kullanıcı geçici dosyaları: erişim engellendi"};
    entry.rollbackState = RollbackState::PartlyRestored;
    entry.rollbackId = "rollback-00";
    entry.rollbackResolvedAt = "2025-03-14T09:05:00+03:00";
    entry.scheduled = true;
    EXPECT_EQ(dumpCompact(toJson(entry)),
              R"({"id":4,"cleanedAt":"2025-03-14T09:00:00+03:00","freedBytes":0,"quarantinedBytes":150,)"
              R"("deletedFiles":0,"failed":1,"rollbackId":"rollback-00","ok":false,"partial":false,)"
              R"("warnings":["Kullanıcı geçici dosyaları: erişim engellendi"],"rollbackState":"partly_restored",)"
              R"("rollbackResolvedAt":"2025-03-14T09:05:00+03:00","scheduled":true,"skipped":false})");
    EXPECT_EQ(fromJson<CleanHistoryEntry>(toJson(entry)).value(), entry);

    const std::pair<RollbackState, const char*> states[] = {
        {RollbackState::None, "none"},          {RollbackState::Held, "held"},
        {RollbackState::PartlyRestored, "partly_restored"}, {RollbackState::Restored, "restored"},
        {RollbackState::Purged, "purged"},
    };
    for (const auto& [state, text] : states) {
        EXPECT_EQ(recordText(state), text);
        EXPECT_EQ(recordValue<RollbackState>(text), state);
    }
    EXPECT_EQ(fromJson<CleanHistoryEntry>(Json::parse(R"({"rollbackState":"gone"})")).error().text(),
              R"("rollbackState" alanı geçersiz: "none", "held", "partly_restored", "restored", "purged" )"
              R"(değerlerinden biri bekleniyordu)");
}

TEST(RecordsJson, NestedRecordsKeepTheirOrder) {
    DashboardData dashboard;
    dashboard.rules = {CleanRule{}};
    dashboard.stats.totalRuns = 3;
    const Json json = toJson(dashboard);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json["rules"][0].items()) keys.push_back(key);
    EXPECT_EQ(keys.front(), "key");
    EXPECT_EQ(keys.back(), "supportsPreview");
    EXPECT_EQ(dumpCompact(json["stats"]), R"({"totalFreedBytes":0,"totalRuns":3,"startupCount":0})");
}

TEST(RecordsJson, AppDataItemsNeverCarryTheirRuleKey) {
    AppDataInventoryItem item;
    item.ruleKey = "chrome_cache";
    item.reasons = {"neden"};
    const Json json = toJson(item);
    EXPECT_FALSE(json.contains("ruleKey"));
    EXPECT_EQ(json["reasons"], Json::parse(R"(["neden"])"));
    EXPECT_TRUE(json["matchedSoftware"].is_null());

    AppDataCleanupAction action;
    action.ruleKey = "x";
    EXPECT_FALSE(toJson(action).contains("ruleKey"));
    const auto back = fromJson<AppDataInventoryItem>(Json::parse(R"({"id":"a","ruleKey":"user_temp"})"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ruleKey, "");
}

TEST(RecordsJson, RequestsDecodeLeniently) {
    const auto request = fromJson<CleanRequest>(
        Json::parse(R"({"ruleKeys":["user_temp","thumbnail_cache"],"quarantine":true,"unknown":{"a":1},"dism":null})"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->ruleKeys, (List<std::string>{"user_temp", "thumbnail_cache"}));
    EXPECT_TRUE(request->quarantine);
    EXPECT_FALSE(request->dism);
    EXPECT_EQ(request->planId, "");

    const auto empty = fromJson<CleanRequest>(Json::object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, CleanRequest{});

    const auto appData = fromJson<AppDataCleanupRequest>(Json::parse(R"({"inventoryId":"inv","itemIds":[]})"));
    ASSERT_TRUE(appData);
    EXPECT_TRUE(appData->itemIds.isSet());
    EXPECT_EQ(appData->planId, "");
}

TEST(RecordsJson, WrongTypesAreRefusedWithTheKey) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"quarantine":"yes"})", R"("quarantine" alanı geçersiz: true ya da false bekleniyordu)"},
        {R"({"ruleKeys":"user_temp"})", R"("ruleKeys" alanı geçersiz: metin listesi bekleniyordu)"},
        {R"({"ruleKeys":["a",1]})", R"("ruleKeys" alanı geçersiz: metin listesi bekleniyordu)"},
        {R"({"planId":5})", R"("planId" alanı geçersiz: metin bekleniyordu)"},
        {R"([])", "kayıt bir JSON nesnesi olmalı"},
        {R"("text")", "kayıt bir JSON nesnesi olmalı"},
    };
    for (const auto& [input, message] : cases) {
        const auto decoded = fromJson<CleanRequest>(Json::parse(input));
        ASSERT_FALSE(decoded) << input;
        EXPECT_EQ(decoded.error().text(), message) << input;
    }
}

TEST(RecordsJson, IntegersMustBeWholeAndFitSixtyFourBits) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"id":9223372036854775807})", true},
        {R"({"id":-9223372036854775808})", true},
        {R"({"id":9223372036854775808})", false},
        {R"({"id":1.5})", false},
        {R"({"id":"1"})", false},
    };
    for (const auto& [input, ok] : cases) {
        EXPECT_EQ(fromJson<CleanHistoryEntry>(Json::parse(input)).has_value(), ok) << input;
    }
}

TEST(RecordsJson, ResultsRoundTrip) {
    CleanResult result;
    result.ok = true;
    result.warnings = {"uyarı"};
    ActionResult action;
    action.name = "Geçici dosyalar";
    action.ok = true;
    action.status = ActionStatus::Completed;
    action.freedBytes = 1 << 20;
    result.actions = {action};
    result.rollbackId = "rollback-00";
    const auto back = fromJson<CleanResult>(toJson(result));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, result);
}

// The closed sets travel as their texts and come back only from a text of
// their set; an unknown or non-text value names the field and the set.
TEST(RecordsJson, ClosedSetsTravelAsTheirTexts) {
    const struct {
        const char* input;
        const char* statusOrError;
    } cases[] = {
        {R"({"status":"completed"})", "completed"},
        {R"({"status":"restored"})", "restored"},
        {R"({"status":""})", ""},
        {R"({"status":"done"})", R"("status" alanı geçersiz: "completed", "failed", "restored" değerlerinden biri bekleniyordu)"},
        {R"({"status":1})", R"("status" alanı geçersiz: "completed", "failed", "restored" değerlerinden biri bekleniyordu)"},
    };
    for (const auto& c : cases) {
        const auto action = fromJson<ActionResult>(Json::parse(c.input));
        const std::string got = action ? std::string(recordText(action->status)) : action.error().text();
        EXPECT_EQ(got, c.statusOrError) << c.input;
    }
    PlannedAction planned;
    planned.status = PlannedStatus::Admin;
    EXPECT_EQ(toJson(planned)["status"], "admin");
    EXPECT_EQ(recordValue<RuleHandler>("delivery_optimization"), RuleHandler::DeliveryOptimization);
    EXPECT_EQ(recordValue<RuleHandler>("Filesystem"), std::nullopt);
}

TEST(RecordsJson, OperationProgressRepeatsTheFirstOperationAboveTheList) {
    RunningOperation clean;
    clean.operation = OperationKind::Clean;
    clean.phase = OperationPhase::Moving;
    clean.target = "Kullanıcı geçici dosyaları";
    clean.path = R"(C:\Users\A\AppData\Local\Temp\x)";
    clean.filesDone = 120;
    clean.bytesDone = 4096;
    clean.filesSkipped = 2;
    clean.filesTotal = 300;
    clean.bytesTotal = 9000;
    clean.totalsKnown = true;
    clean.targetsDone = 1;
    clean.targetsTotal = 3;
    clean.startedAt = "2025-03-14T09:26:53+03:00";
    clean.elapsedMs = 1500;
    clean.cancellable = true;
    RunningOperation inventory;
    inventory.operation = OperationKind::AppDataInventory;
    inventory.phase = OperationPhase::Evidence;
    OperationProgress progress;
    static_cast<RunningOperation&>(progress) = clean;
    progress.operations = {clean, inventory};
    const std::string cleanKeys =
        R"("operation":"clean","phase":"moving","target":"Kullanıcı geçici dosyaları","path":"C:\\Users\\A\\AppData\\Local\\Temp\\x",)"
        R"("filesDone":120,"bytesDone":4096,"filesSkipped":2,"filesTotal":300,"bytesTotal":9000,"totalsKnown":true,)"
        R"("targetsDone":1,"targetsTotal":3,"startedAt":"2025-03-14T09:26:53+03:00","elapsedMs":1500,)"
        R"("cancellable":true,"cancelRequested":false)";
    EXPECT_EQ(dumpCompact(toJson(progress)),
              "{" + cleanKeys + R"(,"operations":[{)" + cleanKeys +
                  R"(},{"operation":"appdata_inventory","phase":"evidence","target":"","path":"","filesDone":0,)"
                  R"("bytesDone":0,"filesSkipped":0,"filesTotal":0,"bytesTotal":0,"totalsKnown":false,)"
                  R"("targetsDone":0,"targetsTotal":0,"startedAt":"","elapsedMs":0,"cancellable":false,)"
                  R"("cancelRequested":false}]})");
    const auto back = fromJson<OperationProgress>(toJson(progress));
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, progress);
}

}  // namespace
}  // namespace tidora
