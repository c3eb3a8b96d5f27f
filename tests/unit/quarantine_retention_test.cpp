#include "service/quarantine_retention.h"

#include <gtest/gtest.h>

#include "common/time_format.h"
#include "fake_tree.h"
#include "settings/settings_codec.h"
#include "service/app_service.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;
using testing::local;

TEST(ParseRFC3339, ReadsWhatTheProgramWritesAndRefusesTheRest) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2025-03-14T09:26:53+03:00", 1741933613},
        {"2025-03-14T06:26:53Z", 1741933613},
        {"2025-03-13T22:26:53-08:00", 1741933613},
        {"2024-02-29T12:00:00.75Z", 1709208000},
        {"1969-12-31T23:59:59Z", -1},
        {"2025-03-14 09:26:53Z", std::nullopt},
        {"2025-03-14T09:26:53", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) EXPECT_EQ(parseRFC3339(text), seconds) << text;
    for (const std::int64_t at : {0LL, 951782400LL, 1741933613LL, 4102444799LL}) {
        EXPECT_EQ(parseRFC3339(formatRFC3339(at, 10800)), at);
        EXPECT_EQ(parseRFC3339(formatRFC3339(at, -16200)), at);
    }
}

// A quarantine clean on one day, the program started again some days later.
class QuarantineRetention : public ::testing::Test {
protected:
    // The Temp folder holds an old file before the App starts, so that the
    // catalog has the rule.
    void plant() { m_.file(local(R"(Temp\old.tmp)"), 100, 48h); }

    std::string quarantineClean(App& app) {
        CleanRequest request;
        request.ruleKeys = {"user_temp"};
        request.quarantine = true;
        const auto plan = app.PlanClean(request);
        if (!plan) {
            ADD_FAILURE() << plan.error().text();
            return {};
        }
        request.planId = plan->id;
        const auto result = app.Clean(request);
        if (!result) {
            ADD_FAILURE() << result.error().text();
            return {};
        }
        EXPECT_TRUE(result->rollbackReady);
        return result->rollbackId;
    }

    FakeMachine m_;
    Logger log_{m_.os, [](std::string_view) {}};
};

TEST_F(QuarantineRetention, StartupPurgesJobsPastTheChosenDaysEachWithARowOfItsOwn) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> days;  // none: the default
        std::chrono::hours later;
        bool purged;
    };
    const Case cases[] = {
        {"the default: off, a year later", std::nullopt, 365 * 24h, false},
        {"30 days chosen, 29 later", 30, 29 * 24h, false},
        {"30 days chosen, exactly 30 later", 30, 30 * 24h, true},
        {"7 days chosen, 8 later", 7, 8 * 24h, true},
        {"turned off", 0, 400 * 24h, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_.os.setNow(os::TimePoint(std::chrono::seconds(1'760'000'000)));
        std::string job;
        plant();
        {
            App app(m_.os, log_);
            app.startup();
            if (c.days) ASSERT_TRUE(app.SetQuarantineRetention(*c.days));
            job = quarantineClean(app);
            app.shutdown();
        }
        m_.os.advance(c.later);
        App later(m_.os, log_);
        later.startup();
        const QuarantineInventory jobs = later.GetQuarantineJobs();
        const auto history = later.GetCleanHistory(10);
        ASSERT_TRUE(history);
        if (!c.purged) {
            ASSERT_EQ(jobs.jobs.size(), 1u);
            EXPECT_EQ(jobs.jobs[0].id, job);
            EXPECT_EQ(history->size(), 1u);
            // Remove it for the next case; the machine is shared.
            ASSERT_TRUE(later.PurgeQuarantine(job));
            ASSERT_TRUE(later.ClearCleanHistory());
            later.shutdown();
            continue;
        }
        EXPECT_TRUE(jobs.jobs.isEmpty());
        ASSERT_EQ(history->size(), 2u);
        const CleanHistoryEntry& purge = (*history)[0];
        const CleanHistoryEntry& clean = (*history)[1];
        const std::int64_t days = c.days.value_or(kDefaultQuarantineRetentionDays);
        ASSERT_FALSE(purge.warnings.isEmpty());
        EXPECT_TRUE(purge.warnings[0].starts_with("Otomatik karantina temizliği: " + std::to_string(days) +
                                                  " günden eski karantina kaydı kalıcı silindi (" + job + "; 1 dosya, "))
            << purge.warnings[0];
        EXPECT_TRUE(purge.ok);
        EXPECT_EQ(purge.deletedFiles, 1);
        EXPECT_EQ(purge.freedBytes, 0);
        // The space freed is the clean's, counted once.
        EXPECT_EQ(clean.rollbackState, RollbackState::Purged);
        EXPECT_GE(clean.freedBytes, 100);
        EXPECT_EQ(later.GetDashboard()->stats.totalFreedBytes, clean.freedBytes);
        ASSERT_TRUE(later.ClearCleanHistory());
        later.shutdown();
    }
}

TEST_F(QuarantineRetention, TheDaysAreCheckedAndStored) {
    App app(m_.os, log_);
    app.startup();
    EXPECT_EQ(app.GetSettings()->quarantineRetentionDays, 0);
    EXPECT_EQ(app.SetQuarantineRetention(-1).error().text(),
              "karantina saklama süresi 0 (kapalı) ile 3650 gün arasında olmalı: -1");
    EXPECT_EQ(app.SetQuarantineRetention(3651).error().text(),
              "karantina saklama süresi 0 (kapalı) ile 3650 gün arasında olmalı: 3651");
    ASSERT_TRUE(app.SetQuarantineRetention(0));
    App other(m_.os, log_);
    EXPECT_EQ(other.GetSettings()->quarantineRetentionDays, 0);
    EXPECT_EQ(decodeSettings(R"({"version":1,"quarantineRetentionDays":4000})").error().text(),
              "ayarlar dosyası geçersiz: karantina saklama süresi 0 (kapalı) ile 3650 gün arasında olmalı: 4000");
    EXPECT_EQ(decodeSettings(R"({"version":1})")->quarantineRetentionDays, 0);
}

TEST(ExpiredQuarantineJobs, AJobWithoutAReadableTimeIsNeverPurgedByAge) {
    QuarantineInventory inventory;
    inventory.jobs = {QuarantineJob{"old", "2020-01-01T00:00:00Z"}, QuarantineJob{"unreadable", "dün"},
                      QuarantineJob{"new", "2025-03-14T09:26:53+03:00"}};
    const os::TimePoint now{std::chrono::seconds(1741933613 + 86400)};
    EXPECT_EQ(expiredQuarantineJobs(inventory, 30, now), std::vector<std::string>{"old"});
    EXPECT_EQ(expiredQuarantineJobs(inventory, 1, now), (std::vector<std::string>{"old", "new"}));
    EXPECT_TRUE(expiredQuarantineJobs(inventory, 0, now).empty());
}

}  // namespace
}  // namespace tidora
