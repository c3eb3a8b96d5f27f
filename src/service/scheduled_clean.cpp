#include "service/scheduled_clean.h"

#include <algorithm>
#include <chrono>

#include "catalog/platform_paths.h"
#include "catalog/rule_owners.h"
#include "common/time_format.h"
#include "schedule/scheduled_task.h"
#include "settings/schedule_settings.h"

namespace tidora {
namespace {

constexpr std::int64_t kSkipRowInterval = 20 * 3600;

std::optional<std::int64_t> lastAt(HistoryDatabase* history, HistoryRowKind kind) {
    if (history == nullptr) return std::nullopt;
    const auto at = history->lastScheduledAt(kind);
    if (!at || !*at) return std::nullopt;
    return parseRFC3339(**at);
}

}  // namespace

int runScheduledClean(App& app, const os::Os& os, const os::WindowPresence& window, const Logger& log) {
    const ScheduleSettings schedule = app.scheduleSettings();
    const auto db = app.history();
    HistoryDatabase* history = db ? db->get() : nullptr;
    const std::int64_t now = std::chrono::floor<std::chrono::seconds>(os.now()).time_since_epoch().count();
    const auto record = [&](std::vector<std::string> reasons, bool throttled = true) {
        const auto lastSkip = throttled ? lastAt(history, HistoryRowKind::ScheduledSkipped) : std::nullopt;
        if (lastSkip && now - *lastSkip >= 0 && now - *lastSkip < kSkipRowInterval) {
            log.print("scheduled clean skipped (not recorded again): " + reasons.front());
            return;
        }
        log.print("scheduled clean skipped: " + reasons.front());
        app.recordScheduledSkip(reasons);
    };
    // Settings that could not be read are said in the history, since no
    // dashboard of this run shows them: the keep list they held is not
    // known, so nothing is cleaned. Said once, whatever was said before:
    // a damaged file is set aside and the next start finds none.
    if (const auto notice = app.takeSettingsNotice()) {
        record({"Zamanlanmış temizlik yapılmadı: " + *notice}, false);
        return 0;
    }
    if (!scheduleEnabled(schedule)) {
        log.print("scheduled clean: the schedule is off");
        if (auto deleted = app.deleteTaskOfOffSchedule(); !deleted) {
            log.print("scheduled task not deleted: " + deleted.error().text());
        }
        return 0;
    }
    std::optional<std::uint64_t> freeBytes;
    if (const auto windows = os.windowsDirectory(); windows) {
        if (const auto free = os.volumeFreeBytes(*windows); free) freeBytes = *free;
    }
    const auto reason = scheduledStartDue(schedule, lastAt(history, HistoryRowKind::Scheduled), now,
                                          os.utcOffsetSeconds(os.now()), freeBytes);
    if (!reason) {
        log.print("scheduled clean: not due");
        return 0;
    }
    const auto skip = [&](std::vector<std::string> reasons) { record(std::move(reasons)); };
    if (window.windowOpen()) {
        skip({"Zamanlanmış temizlik yapılmadı: Zenvora Tidora penceresi açıktı."});
        return 0;
    }

    // The chosen rules as the catalog has them now; a rule may have left the
    // catalog or changed since it was chosen.
    const std::vector<CleanRule> catalog = app.rulesSnapshot();
    std::vector<CleanRule> chosen;
    std::vector<std::string> heldBack;
    for (const std::string& key : schedule.ruleKeys) {
        const auto rule = std::find_if(catalog.begin(), catalog.end(), [&](const CleanRule& known) { return known.key == key; });
        if (rule == catalog.end()) {
            heldBack.push_back(key + ": bu bilgisayarda böyle bir kural yok; zamanlanmış temizlikte atlandı.");
        } else if (rule->requiresAdmin) {
            heldBack.push_back(rule->name + ": yönetici yetkisi gerektirir; zamanlanmış temizlikte atlandı.");
        } else {
            chosen.push_back(*rule);
        }
    }
    OwnerScreen screen = screenRunningOwners(app.runningProcesses(), std::move(chosen));
    heldBack.insert(heldBack.end(), screen.warnings.begin(), screen.warnings.end());
    if (screen.rules.empty()) {
        std::vector<std::string> reasons{"Zamanlanmış temizlik yapılmadı: seçilen kuralların hiçbiri çalıştırılamadı."};
        reasons.insert(reasons.end(), heldBack.begin(), heldBack.end());
        skip(std::move(reasons));
        return 0;
    }

    CleanRequest request;
    request.ruleKeys = List<std::string>::empty();
    for (const CleanRule& rule : screen.rules) request.ruleKeys.push_back(rule.key);
    request.quarantine = true;
    const auto plan = app.PlanClean(request);
    if (!plan) {
        skip({"Zamanlanmış temizlik yapılmadı: temizlik planı hazırlanamadı: " + plan.error().text()});
        return 1;
    }
    request.planId = plan->id;
    const auto result = app.Clean(request, heldBack);
    if (!result) {
        skip({"Zamanlanmış temizlik yapılmadı: " + result.error().text()});
        return 1;
    }
    log.print(std::string("scheduled clean ran (") +
              (*reason == ScheduledStartReason::Calendar ? "calendar" : "low free space") +
              "): " + std::to_string(result->deletedFiles) + " files");
    return 0;
}

}  // namespace tidora
